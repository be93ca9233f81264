// Every name the xlsx readers switch on, once, with its tag's identifier. An element of the reader's
// default namespace is named by its local name; an element of another namespace by the namespace, ":"
// and its local name (TOpenXmlReader::GetElementName), so that a foreign element never passes for a
// known one. Words of enumerated attributes are names too.
//
// TESS_FIXED_NAME_TAGS lists the names whose tags other code relies on by value; every other name is
// numbered after them, in the order of TESS_NAME_TAGS (which is therefore free to grow anywhere).
// Each identifier is the name (a trailing "_" where it is a C++ keyword), after a namespace's short
// prefix for names of another namespace.
#pragma once

// Pairs every element or attribute word the xlsx readers recognise with a C++ identifier, as two
// X-macro lists that generate nothing until an includer supplies X. The fixed list calls X with
// three arguments, the open list with two, so one definition of X cannot serve both. An expansion
// that numbers tags has to take the fixed list first, since the open list carries no numbers and
// continues from it. Names from foreign namespaces are built at compile time by joining a
// namespace macro to a literal holding a colon and the local name. TESS_NS_MC feeds both lists, so
// changing it alters McChoice, McFallback and McAlternateContent together.
#define TESS_NS_MC u"http://schemas.openxmlformats.org/markup-compatibility/2006"
// Several local names exist both here and in the default namespace, which is why the identifiers
// take the x14_ prefix: color is 226 in the fixed list while x14_color is a separate entry, and
// dxf, cfRule-style containers such as conditionalFormatting, and oleItem have x14_ twins too.
// Without the prefix the two would ask for the same C++ identifier, and without the namespace in
// the string they would be the same name with two tags. A switch that handles color therefore does
// not handle x14_color; each needs its own case.
#define TESS_NS_X14 u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
// Shares the local name slicerCaches with TESS_NS_X14, so x14_slicerCaches and x15_slicerCaches
// are different names with different tags, and code that accepts both containers has to list both.
// Only the x14 namespace has an entry for the single slicerCache. These entries stand in the
// middle of the open list: a name inserted before x15_slicerCaches raises its tag and every later
// one by one. Refer to such tags by identifier, and do not store or compare their numbers; a tag
// whose value must hold belongs in the fixed list.
#define TESS_NS_X15 u"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"
#define TESS_NS_XM u"http://schemas.microsoft.com/office/excel/2006/main"
// Must stay a bare string literal with the u prefix. An entry writes TESS_NS_C14 directly before
// u":style", and the compiler merges the two adjacent literals into one UTF-16 string; parentheses
// around the macro's value would stop the merge and break the build. The value carries no colon at
// its end because the entry adds it. The result is c14_style, a name distinct from the plain style
// entry a few lines above it in the chart section, so the two elements reach different cases.
#define TESS_NS_C14 u"http://schemas.microsoft.com/office/drawing/2007/8/2/chart"
#define TESS_NS_C15 u"http://schemas.microsoft.com/office/drawing/2012/chart"
// What is matched is the namespace URI, not the prefix a document happens to use. XML lets a file
// bind any prefix to this URI, so an element written with another prefix still gets the name made
// of this text, a colon and, say, hiddenFill, and so the tag a14_hiddenFill. The reverse holds as
// well: an element written with the prefix a14 but bound to a different URI does not match. The
// a14_ in the identifiers exists only on the C++ side.
#define TESS_NS_A14 u"http://schemas.microsoft.com/office/drawing/2010/main"
// The slash at the end belongs to the namespace and must be kept, although the other namespaces
// here have none. The entry still adds its colon, so the name behind dc_creator ends in
// "1.1/:creator", with slash and colon side by side. Dropping the slash would give "1.1:creator",
// which no element of this namespace would equal, and the core properties listed under it would no
// longer be recognised. The prefix also keeps dc_title apart from title, which is listed among the
// chart names.
#define TESS_NS_DC u"http://purl.org/dc/elements/1.1/"
// Used by pk_encryptedKey, the entry that closes the open list and therefore the one line there
// without a trailing backslash. To append a name after it, give that line a backslash and leave
// the new last line without one. A missing backslash higher up would end the macro early and leave
// the remaining entries as stray code. Notes inside the lists have to be block comments: lines are
// spliced before comments are removed, so a double-slash comment ending in a backslash would
// swallow the entries that follow it.
#define TESS_NS_PK u"http://schemas.microsoft.com/office/2006/keyEncryptor/password"
// Names compare by exact spelling, so the capitals in SVG matter here. In the fixed list below,
// vertAlign comes last and holds the highest number, 1386. If X makes enumerators without values
// from the open list straight after it, worksheet becomes 1387 and chartsheet 1388. Were an entry
// numbered 100 placed last instead, counting would resume at 101 and the eighth open name would
// get 108, the tag of b. Keep the highest number last, and check both lists before adding a name,
// since a second entry would repeat its identifier.
#define TESS_NS_ASVG u"http://schemas.microsoft.com/office/drawing/2016/SVG/main"

// X(identifier, name, tag)
#define TESS_FIXED_NAME_TAGS(X)                  \
  X(b, u"b", 108)                                \
  X(charset, u"charset", 195)                    \
  X(color, u"color", 226)                        \
  X(condense, u"condense", 235)                  \
  X(double_, u"double", 409)                     \
  X(doubleAccounting, u"doubleAccounting", 410)  \
  X(extend, u"extend", 452)                      \
  X(extLst, u"extLst", 458)                      \
  X(family, u"family", 461)                      \
  X(McChoice, TESS_NS_MC u":Choice", 631)        \
  X(McFallback, TESS_NS_MC u":Fallback", 632)    \
  X(i, u"i", 648)                                \
  X(major, u"major", 800)                        \
  X(minor, u"minor", 851)                        \
  X(name, u"name", 877)                          \
  X(none, u"none", 892)                          \
  X(outline, u"outline", 941)                    \
  X(rFont, u"rFont", 1055)                       \
  X(scheme, u"scheme", 1084)                     \
  X(shadow, u"shadow", 1109)                     \
  X(single, u"single", 1163)                     \
  X(singleAccounting, u"singleAccounting", 1164) \
  X(strike, u"strike", 1225)                     \
  X(subscript, u"subscript", 1230)               \
  X(superscript, u"superscript", 1232)           \
  X(sz, u"sz", 1242)                             \
  X(u, u"u", 1320)                               \
  X(vertAlign, u"vertAlign", 1386)

// X(identifier, name)
#define TESS_NAME_TAGS(X)                                               \
  /* worksheet part */                                                  \
  X(worksheet, u"worksheet")                                            \
  X(chartsheet, u"chartsheet")                                          \
  X(dialogsheet, u"dialogsheet")                                        \
  X(sheetPr, u"sheetPr")                                                \
  X(dimension, u"dimension")                                            \
  X(sheetViews, u"sheetViews")                                          \
  X(sheetView, u"sheetView")                                            \
  X(pane, u"pane")                                                      \
  X(selection, u"selection")                                            \
  X(pivotSelection, u"pivotSelection")                                  \
  X(sheetFormatPr, u"sheetFormatPr")                                    \
  X(cols, u"cols")                                                      \
  X(col, u"col")                                                        \
  X(sheetData, u"sheetData")                                            \
  X(row, u"row")                                                        \
  X(c, u"c")                                                            \
  X(f, u"f")                                                            \
  X(v, u"v")                                                            \
  X(is, u"is")                                                          \
  X(sheetCalcPr, u"sheetCalcPr")                                        \
  X(sheetProtection, u"sheetProtection")                                \
  X(protectedRanges, u"protectedRanges")                                \
  X(scenarios, u"scenarios")                                            \
  X(autoFilter, u"autoFilter")                                          \
  X(sortState, u"sortState")                                            \
  X(dataConsolidate, u"dataConsolidate")                                \
  X(customSheetViews, u"customSheetViews")                              \
  X(mergeCells, u"mergeCells")                                          \
  X(mergeCell, u"mergeCell")                                            \
  X(phoneticPr, u"phoneticPr")                                          \
  X(conditionalFormatting, u"conditionalFormatting")                    \
  X(dataValidations, u"dataValidations")                                \
  X(hyperlinks, u"hyperlinks")                                          \
  X(printOptions, u"printOptions")                                      \
  X(pageMargins, u"pageMargins")                                        \
  X(pageSetup, u"pageSetup")                                            \
  X(headerFooter, u"headerFooter")                                      \
  X(rowBreaks, u"rowBreaks")                                            \
  X(colBreaks, u"colBreaks")                                            \
  X(brk, u"brk")                                                        \
  X(customProperties, u"customProperties")                              \
  X(cellWatches, u"cellWatches")                                        \
  X(ignoredErrors, u"ignoredErrors")                                    \
  X(smartTags, u"smartTags")                                            \
  X(drawing, u"drawing")                                                \
  X(legacyDrawing, u"legacyDrawing")                                    \
  X(legacyDrawingHF, u"legacyDrawingHF")                                \
  X(picture, u"picture")                                                \
  X(oleObjects, u"oleObjects")                                          \
  X(controls, u"controls")                                              \
  X(webPublishItems, u"webPublishItems")                                \
  X(tableParts, u"tableParts")                                          \
  X(tabColor, u"tabColor")                                              \
  X(outlinePr, u"outlinePr")                                            \
  X(pageSetUpPr, u"pageSetUpPr")                                        \
  X(ext, u"ext")                                                        \
  /* words of the worksheet part */                                     \
  X(bottomRight, u"bottomRight")                                        \
  X(topRight, u"topRight")                                              \
  X(bottomLeft, u"bottomLeft")                                          \
  X(frozen, u"frozen")                                                  \
  X(frozenSplit, u"frozenSplit")                                        \
  X(pageBreakPreview, u"pageBreakPreview")                              \
  X(pageLayout, u"pageLayout")                                          \
  /* workbook part */                                                   \
  X(workbook, u"workbook")                                              \
  X(sheets, u"sheets")                                                  \
  X(sheet, u"sheet")                                                    \
  X(workbookPr, u"workbookPr")                                          \
  X(bookViews, u"bookViews")                                            \
  X(workbookView, u"workbookView")                                      \
  X(calcPr, u"calcPr")                                                  \
  X(definedNames, u"definedNames")                                      \
  X(definedName, u"definedName")                                        \
  X(externalReferences, u"externalReferences")                          \
  X(externalReference, u"externalReference")                            \
  X(fileVersion, u"fileVersion")                                        \
  X(workbookProtection, u"workbookProtection")                          \
  X(pivotCaches, u"pivotCaches")                                        \
  X(fileSharing, u"fileSharing")                                        \
  X(customWorkbookViews, u"customWorkbookViews")                        \
  X(fileRecoveryPr, u"fileRecoveryPr")                                  \
  X(functionGroups, u"functionGroups")                                  \
  X(oleSize, u"oleSize")                                                \
  X(smartTagPr, u"smartTagPr")                                          \
  X(smartTagTypes, u"smartTagTypes")                                    \
  X(webPublishing, u"webPublishing")                                    \
  X(webPublishObjects, u"webPublishObjects")                            \
  X(x14_slicerCaches, TESS_NS_X14 u":slicerCaches")                     \
  X(x14_slicerCache, TESS_NS_X14 u":slicerCache")                       \
  X(x15_slicerCaches, TESS_NS_X15 u":slicerCaches")                     \
  X(x15_timelineCacheRefs, TESS_NS_X15 u":timelineCacheRefs")           \
  X(x15_timelineCacheRef, TESS_NS_X15 u":timelineCacheRef")             \
  /* words of the workbook part */                                      \
  X(hidden, u"hidden")                                                  \
  X(veryHidden, u"veryHidden")                                          \
  X(placeholders, u"placeholders")                                      \
  X(always, u"always")                                                  \
  X(never, u"never")                                                    \
  /* sheet extensions */                                                \
  X(x14_conditionalFormattings, TESS_NS_X14 u":conditionalFormattings") \
  X(x14_conditionalFormatting, TESS_NS_X14 u":conditionalFormatting")   \
  X(x14_dataValidations, TESS_NS_X14 u":dataValidations")               \
  X(x14_slicerList, TESS_NS_X14 u":slicerList")                         \
  X(x14_slicer, TESS_NS_X14 u":slicer")                                 \
  X(x15_timelineRefs, TESS_NS_X15 u":timelineRefs")                     \
  X(x15_timelineRef, TESS_NS_X15 u":timelineRef")                       \
  /* markup compatibility */                                            \
  X(McAlternateContent, TESS_NS_MC u":AlternateContent")                \
  /* x14 conditional formats */                                         \
  X(x14_cfRule, TESS_NS_X14 u":cfRule")                                 \
  X(x14_dxf, TESS_NS_X14 u":dxf")                                       \
  X(x14_colorScale, TESS_NS_X14 u":colorScale")                         \
  X(x14_dataBar, TESS_NS_X14 u":dataBar")                               \
  X(x14_iconSet, TESS_NS_X14 u":iconSet")                               \
  X(x14_cfvo, TESS_NS_X14 u":cfvo")                                     \
  X(x14_color, TESS_NS_X14 u":color")                                   \
  X(x14_fillColor, TESS_NS_X14 u":fillColor")                           \
  X(x14_borderColor, TESS_NS_X14 u":borderColor")                       \
  X(x14_negativeFillColor, TESS_NS_X14 u":negativeFillColor")           \
  X(x14_negativeBorderColor, TESS_NS_X14 u":negativeBorderColor")       \
  X(x14_axisColor, TESS_NS_X14 u":axisColor")                           \
  X(x14_cfIcon, TESS_NS_X14 u":cfIcon")                                 \
  X(x14_id, TESS_NS_X14 u":id")                                         \
  /* styles part */                                                     \
  X(styleSheet, u"styleSheet")                                          \
  X(numFmts, u"numFmts")                                                \
  X(numFmt, u"numFmt")                                                  \
  X(fonts, u"fonts")                                                    \
  X(font, u"font")                                                      \
  X(fills, u"fills")                                                    \
  X(fill, u"fill")                                                      \
  X(borders, u"borders")                                                \
  X(border, u"border")                                                  \
  X(cellStyleXfs, u"cellStyleXfs")                                      \
  X(cellXfs, u"cellXfs")                                                \
  X(xf, u"xf")                                                          \
  X(cellStyles, u"cellStyles")                                          \
  X(cellStyle, u"cellStyle")                                            \
  X(colors, u"colors")                                                  \
  X(indexedColors, u"indexedColors")                                    \
  X(rgbColor, u"rgbColor")                                              \
  X(mruColors, u"mruColors")                                            \
  X(dxfs, u"dxfs")                                                      \
  X(dxf, u"dxf")                                                        \
  X(tableStyles, u"tableStyles")                                        \
  X(tableStyle, u"tableStyle")                                          \
  X(tableStyleElement, u"tableStyleElement")                            \
  X(alignment, u"alignment")                                            \
  X(protection, u"protection")                                          \
  X(patternFill, u"patternFill")                                        \
  X(gradientFill, u"gradientFill")                                      \
  X(fgColor, u"fgColor")                                                \
  X(bgColor, u"bgColor")                                                \
  X(stop, u"stop")                                                      \
  X(left, u"left")                                                      \
  X(start, u"start")                                                    \
  X(right, u"right")                                                    \
  X(end, u"end")                                                        \
  X(top, u"top")                                                        \
  X(bottom, u"bottom")                                                  \
  X(diagonal, u"diagonal")                                              \
  X(horizontal, u"horizontal")                                          \
  X(vertical, u"vertical")                                              \
  X(path, u"path")                                                      \
  /* shared strings */                                                  \
  X(sst, u"sst")                                                        \
  X(si, u"si")                                                          \
  X(t, u"t")                                                            \
  X(r, u"r")                                                            \
  X(rPr, u"rPr")                                                        \
  X(rPh, u"rPh")                                                        \
  /* chart parts */                                                     \
  X(absSizeAnchor, u"absSizeAnchor")                                    \
  X(applyToEnd, u"applyToEnd")                                          \
  X(applyToFront, u"applyToFront")                                      \
  X(applyToSides, u"applyToSides")                                      \
  X(area3DChart, u"area3DChart")                                        \
  X(areaChart, u"areaChart")                                            \
  X(auto_, u"auto")                                                     \
  X(autoTitleDeleted, u"autoTitleDeleted")                              \
  X(axId, u"axId")                                                      \
  X(axPos, u"axPos")                                                    \
  X(backWall, u"backWall")                                              \
  X(backward, u"backward")                                              \
  X(bandFmt, u"bandFmt")                                                \
  X(bandFmts, u"bandFmts")                                              \
  X(bar3DChart, u"bar3DChart")                                          \
  X(barChart, u"barChart")                                              \
  X(barDir, u"barDir")                                                  \
  X(baseTimeUnit, u"baseTimeUnit")                                      \
  X(bubble3D, u"bubble3D")                                              \
  X(bubbleChart, u"bubbleChart")                                        \
  X(bubbleScale, u"bubbleScale")                                        \
  X(bubbleSize, u"bubbleSize")                                          \
  X(builtInUnit, u"builtInUnit")                                        \
  X(cat, u"cat")                                                        \
  X(catAx, u"catAx")                                                    \
  X(chart, u"chart")                                                    \
  X(chartObject, u"chartObject")                                        \
  X(clrMapOvr, u"clrMapOvr")                                            \
  X(crossAx, u"crossAx")                                                \
  X(crossBetween, u"crossBetween")                                      \
  X(crosses, u"crosses")                                                \
  X(crossesAt, u"crossesAt")                                            \
  X(custSplit, u"custSplit")                                            \
  X(custUnit, u"custUnit")                                              \
  X(dLbl, u"dLbl")                                                      \
  X(dLblPos, u"dLblPos")                                                \
  X(dLbls, u"dLbls")                                                    \
  X(dPt, u"dPt")                                                        \
  X(dTable, u"dTable")                                                  \
  X(data, u"data")                                                      \
  X(date1904, u"date1904")                                              \
  X(dateAx, u"dateAx")                                                  \
  X(delete_, u"delete")                                                 \
  X(depthPercent, u"depthPercent")                                      \
  X(dispBlanksAs, u"dispBlanksAs")                                      \
  X(dispEq, u"dispEq")                                                  \
  X(dispRSqr, u"dispRSqr")                                              \
  X(dispUnits, u"dispUnits")                                            \
  X(dispUnitsLbl, u"dispUnitsLbl")                                      \
  X(dlblRangeCache, u"dlblRangeCache")                                  \
  X(doughnutChart, u"doughnutChart")                                    \
  X(downBars, u"downBars")                                              \
  X(dropLines, u"dropLines")                                            \
  X(errBarType, u"errBarType")                                          \
  X(errBars, u"errBars")                                                \
  X(errDir, u"errDir")                                                  \
  X(errValType, u"errValType")                                          \
  X(explosion, u"explosion")                                            \
  X(externalData, u"externalData")                                      \
  X(firstSliceAng, u"firstSliceAng")                                    \
  X(floor, u"floor")                                                    \
  X(fmtId, u"fmtId")                                                    \
  X(formatCode, u"formatCode")                                          \
  X(formatting, u"formatting")                                          \
  X(forward, u"forward")                                                \
  X(from, u"from")                                                      \
  X(gapDepth, u"gapDepth")                                              \
  X(gapWidth, u"gapWidth")                                              \
  X(grouping, u"grouping")                                              \
  X(h, u"h")                                                            \
  X(hMode, u"hMode")                                                    \
  X(hPercent, u"hPercent")                                              \
  X(hiLowLines, u"hiLowLines")                                          \
  X(holeSize, u"holeSize")                                              \
  X(idx, u"idx")                                                        \
  X(intercept, u"intercept")                                            \
  X(invertIfNegative, u"invertIfNegative")                              \
  X(lang, u"lang")                                                      \
  X(layout, u"layout")                                                  \
  X(layoutTarget, u"layoutTarget")                                      \
  X(lblAlgn, u"lblAlgn")                                                \
  X(lblOffset, u"lblOffset")                                            \
  X(leaderLines, u"leaderLines")                                        \
  X(legend, u"legend")                                                  \
  X(legendEntry, u"legendEntry")                                        \
  X(legendPos, u"legendPos")                                            \
  X(line3DChart, u"line3DChart")                                        \
  X(lineChart, u"lineChart")                                            \
  X(logBase, u"logBase")                                                \
  X(lvl, u"lvl")                                                        \
  X(majorGridlines, u"majorGridlines")                                  \
  X(majorTickMark, u"majorTickMark")                                    \
  X(majorTimeUnit, u"majorTimeUnit")                                    \
  X(majorUnit, u"majorUnit")                                            \
  X(manualLayout, u"manualLayout")                                      \
  X(marker, u"marker")                                                  \
  X(max, u"max")                                                        \
  X(min, u"min")                                                        \
  X(minorGridlines, u"minorGridlines")                                  \
  X(minorTickMark, u"minorTickMark")                                    \
  X(minorTimeUnit, u"minorTimeUnit")                                    \
  X(minorUnit, u"minorUnit")                                            \
  X(minus, u"minus")                                                    \
  X(multiLvlStrCache, u"multiLvlStrCache")                              \
  X(multiLvlStrRef, u"multiLvlStrRef")                                  \
  X(noEndCap, u"noEndCap")                                              \
  X(noMultiLvlLbl, u"noMultiLvlLbl")                                    \
  X(numCache, u"numCache")                                              \
  X(numLit, u"numLit")                                                  \
  X(numRef, u"numRef")                                                  \
  X(ofPieChart, u"ofPieChart")                                          \
  X(ofPieType, u"ofPieType")                                            \
  X(order, u"order")                                                    \
  X(orientation, u"orientation")                                        \
  X(overlap, u"overlap")                                                \
  X(overlay, u"overlay")                                                \
  X(period, u"period")                                                  \
  X(perspective, u"perspective")                                        \
  X(pictureFormat, u"pictureFormat")                                    \
  X(pictureOptions, u"pictureOptions")                                  \
  X(pictureStackUnit, u"pictureStackUnit")                              \
  X(pie3DChart, u"pie3DChart")                                          \
  X(pieChart, u"pieChart")                                              \
  X(pivotFmt, u"pivotFmt")                                              \
  X(pivotFmts, u"pivotFmts")                                            \
  X(pivotSource, u"pivotSource")                                        \
  X(plotArea, u"plotArea")                                              \
  X(plotVisOnly, u"plotVisOnly")                                        \
  X(plus, u"plus")                                                      \
  X(printSettings, u"printSettings")                                    \
  X(pt, u"pt")                                                          \
  X(rAngAx, u"rAngAx")                                                  \
  X(radarChart, u"radarChart")                                          \
  X(radarStyle, u"radarStyle")                                          \
  X(relSizeAnchor, u"relSizeAnchor")                                    \
  X(rich, u"rich")                                                      \
  X(rotX, u"rotX")                                                      \
  X(rotY, u"rotY")                                                      \
  X(roundedCorners, u"roundedCorners")                                  \
  X(scaling, u"scaling")                                                \
  X(scatterChart, u"scatterChart")                                      \
  X(scatterStyle, u"scatterStyle")                                      \
  X(secondPiePt, u"secondPiePt")                                        \
  X(secondPieSize, u"secondPieSize")                                    \
  X(separator, u"separator")                                            \
  X(ser, u"ser")                                                        \
  X(serLines, u"serLines")                                              \
  X(shape, u"shape")                                                    \
  X(showBubbleSize, u"showBubbleSize")                                  \
  X(showCatName, u"showCatName")                                        \
  X(showDLblsOverMax, u"showDLblsOverMax")                              \
  X(showDataLabelsRange, u"showDataLabelsRange")                        \
  X(showHorzBorder, u"showHorzBorder")                                  \
  X(showKeys, u"showKeys")                                              \
  X(showLeaderLines, u"showLeaderLines")                                \
  X(showLegendKey, u"showLegendKey")                                    \
  X(showNegBubbles, u"showNegBubbles")                                  \
  X(showOutline, u"showOutline")                                        \
  X(showPercent, u"showPercent")                                        \
  X(showSerName, u"showSerName")                                        \
  X(showVal, u"showVal")                                                \
  X(showVertBorder, u"showVertBorder")                                  \
  X(sideWall, u"sideWall")                                              \
  X(size, u"size")                                                      \
  X(sizeRepresents, u"sizeRepresents")                                  \
  X(smooth, u"smooth")                                                  \
  X(spPr, u"spPr")                                                      \
  X(splitPos, u"splitPos")                                              \
  X(splitType, u"splitType")                                            \
  X(stockChart, u"stockChart")                                          \
  X(strCache, u"strCache")                                              \
  X(strLit, u"strLit")                                                  \
  X(strRef, u"strRef")                                                  \
  X(style, u"style")                                                    \
  X(surface3DChart, u"surface3DChart")                                  \
  X(surfaceChart, u"surfaceChart")                                      \
  X(symbol, u"symbol")                                                  \
  X(thickness, u"thickness")                                            \
  X(tickLblPos, u"tickLblPos")                                          \
  X(tickLblSkip, u"tickLblSkip")                                        \
  X(tickMarkSkip, u"tickMarkSkip")                                      \
  X(title, u"title")                                                    \
  X(to, u"to")                                                          \
  X(trendline, u"trendline")                                            \
  X(trendlineLbl, u"trendlineLbl")                                      \
  X(trendlineType, u"trendlineType")                                    \
  X(tx, u"tx")                                                          \
  X(txPr, u"txPr")                                                      \
  X(upBars, u"upBars")                                                  \
  X(upDownBars, u"upDownBars")                                          \
  X(userInterface, u"userInterface")                                    \
  X(userShapes, u"userShapes")                                          \
  X(val, u"val")                                                        \
  X(valAx, u"valAx")                                                    \
  X(varyColors, u"varyColors")                                          \
  X(view3D, u"view3D")                                                  \
  X(w, u"w")                                                            \
  X(wMode, u"wMode")                                                    \
  X(wireframe, u"wireframe")                                            \
  X(x, u"x")                                                            \
  X(xForSave, u"xForSave")                                              \
  X(xMode, u"xMode")                                                    \
  X(xVal, u"xVal")                                                      \
  X(y, u"y")                                                            \
  X(yMode, u"yMode")                                                    \
  X(yVal, u"yVal")                                                      \
  X(chartSpace, u"chartSpace")                                          \
  X(serAx, u"serAx")                                                    \
  X(datalabelsRange, u"datalabelsRange")                                \
  X(invertSolidFillFmt, u"invertSolidFillFmt")                          \
  X(c14_style, TESS_NS_C14 u":style")                                   \
  /* drawing parts: anchors, objects and their non-visual properties */ \
  X(wsDr, u"wsDr")                                                      \
  X(anchor, u"anchor")                                                  \
  X(absoluteAnchor, u"absoluteAnchor")                                  \
  X(oneCellAnchor, u"oneCellAnchor")                                    \
  X(twoCellAnchor, u"twoCellAnchor")                                    \
  X(pos, u"pos")                                                        \
  X(clientData, u"clientData")                                          \
  X(sp, u"sp")                                                          \
  X(pic, u"pic")                                                        \
  X(graphicFrame, u"graphicFrame")                                      \
  X(grpSp, u"grpSp")                                                    \
  X(cxnSp, u"cxnSp")                                                    \
  X(colOff, u"colOff")                                                  \
  X(rowOff, u"rowOff")                                                  \
  X(nvSpPr, u"nvSpPr")                                                  \
  X(txBody, u"txBody")                                                  \
  X(nvPicPr, u"nvPicPr")                                                \
  X(nvCxnSpPr, u"nvCxnSpPr")                                            \
  X(graphic, u"graphic")                                                \
  X(nvGraphicFramePr, u"nvGraphicFramePr")                              \
  X(xfrm, u"xfrm")                                                      \
  X(grpSpPr, u"grpSpPr")                                                \
  X(nvGrpSpPr, u"nvGrpSpPr")                                            \
  X(cNvPr, u"cNvPr")                                                    \
  X(cNvSpPr, u"cNvSpPr")                                                \
  X(cNvPicPr, u"cNvPicPr")                                              \
  X(cNvCxnSpPr, u"cNvCxnSpPr")                                          \
  X(cNvGraphicFramePr, u"cNvGraphicFramePr")                            \
  X(picLocks, u"picLocks")                                              \
  X(stCxn, u"stCxn")                                                    \
  X(endCxn, u"endCxn")                                                  \
  X(graphicFrameLocks, u"graphicFrameLocks")                            \
  X(hlinkClick, u"hlinkClick")                                          \
  X(hlinkHover, u"hlinkHover")                                          \
  X(hlinkMouseOver, u"hlinkMouseOver")                                  \
  X(graphicData, u"graphicData")                                        \
  X(webextensionref, u"webextensionref")                                \
  /* DrawingML shape properties, style references and text */           \
  X(custGeom, u"custGeom")                                              \
  X(prstGeom, u"prstGeom")                                              \
  X(off, u"off")                                                        \
  X(chOff, u"chOff")                                                    \
  X(chExt, u"chExt")                                                    \
  X(fillRef, u"fillRef")                                                \
  X(lnRef, u"lnRef")                                                    \
  X(effectRef, u"effectRef")                                            \
  X(fontRef, u"fontRef")                                                \
  X(bodyPr, u"bodyPr")                                                  \
  X(lstStyle, u"lstStyle")                                              \
  X(p, u"p")                                                            \
  X(pPr, u"pPr")                                                        \
  X(defRPr, u"defRPr")                                                  \
  X(br, u"br")                                                          \
  X(fld, u"fld")                                                        \
  X(endParaRPr, u"endParaRPr")                                          \
  X(highlight, u"highlight")                                            \
  X(latin, u"latin")                                                    \
  X(ea, u"ea")                                                          \
  X(cs, u"cs")                                                          \
  X(sym, u"sym")                                                        \
  X(rtl_, u"rtl")                                                       \
  X(uLn, u"uLn")                                                        \
  X(uLnTx, u"uLnTx")                                                    \
  X(uFill, u"uFill")                                                    \
  X(uFillTx, u"uFillTx")                                                \
  /* DrawingML colours, fills, lines and effects */                     \
  X(noFill, u"noFill")                                                  \
  X(solidFill, u"solidFill")                                            \
  X(gradFill, u"gradFill")                                              \
  X(blipFill, u"blipFill")                                              \
  X(pattFill, u"pattFill")                                              \
  X(grpFill, u"grpFill")                                                \
  X(srgbClr, u"srgbClr")                                                \
  X(scrgbClr, u"scrgbClr")                                              \
  X(hslClr, u"hslClr")                                                  \
  X(sysClr, u"sysClr")                                                  \
  X(schemeClr, u"schemeClr")                                            \
  X(prstClr, u"prstClr")                                                \
  X(tint, u"tint")                                                      \
  X(shade, u"shade")                                                    \
  X(comp, u"comp")                                                      \
  X(inv, u"inv")                                                        \
  X(gray, u"gray")                                                      \
  X(alpha, u"alpha")                                                    \
  X(alphaOff, u"alphaOff")                                              \
  X(alphaMod, u"alphaMod")                                              \
  X(hue, u"hue")                                                        \
  X(hueOff, u"hueOff")                                                  \
  X(hueMod, u"hueMod")                                                  \
  X(sat, u"sat")                                                        \
  X(satOff, u"satOff")                                                  \
  X(satMod, u"satMod")                                                  \
  X(lum, u"lum")                                                        \
  X(lumOff, u"lumOff")                                                  \
  X(lumMod, u"lumMod")                                                  \
  X(red, u"red")                                                        \
  X(redOff, u"redOff")                                                  \
  X(redMod, u"redMod")                                                  \
  X(green, u"green")                                                    \
  X(greenOff, u"greenOff")                                              \
  X(greenMod, u"greenMod")                                              \
  X(blue, u"blue")                                                      \
  X(blueOff, u"blueOff")                                                \
  X(blueMod, u"blueMod")                                                \
  X(gamma_, u"gamma")                                                   \
  X(invGamma, u"invGamma")                                              \
  X(gsLst, u"gsLst")                                                    \
  X(gs, u"gs")                                                          \
  X(lin, u"lin")                                                        \
  X(fillToRect, u"fillToRect")                                          \
  X(tileRect, u"tileRect")                                              \
  X(fgClr, u"fgClr")                                                    \
  X(bgClr, u"bgClr")                                                    \
  X(blip, u"blip")                                                      \
  X(srcRect, u"srcRect")                                                \
  X(stretch, u"stretch")                                                \
  X(fillRect, u"fillRect")                                              \
  X(tile, u"tile")                                                      \
  X(alphaModFix, u"alphaModFix")                                        \
  X(clrChange, u"clrChange")                                            \
  X(clrFrom, u"clrFrom")                                                \
  X(clrTo, u"clrTo")                                                    \
  X(ln, u"ln")                                                          \
  X(prstDash, u"prstDash")                                              \
  X(round_, u"round")                                                   \
  X(bevel, u"bevel")                                                    \
  X(miter, u"miter")                                                    \
  X(headEnd, u"headEnd")                                                \
  X(tailEnd, u"tailEnd")                                                \
  X(effectLst, u"effectLst")                                            \
  X(effectDag, u"effectDag")                                            \
  X(scene3d, u"scene3d")                                                \
  X(sp3d, u"sp3d")                                                      \
  X(blur, u"blur")                                                      \
  X(fillOverlay, u"fillOverlay")                                        \
  X(glow, u"glow")                                                      \
  X(innerShdw, u"innerShdw")                                            \
  X(outerShdw, u"outerShdw")                                            \
  X(prstShdw, u"prstShdw")                                              \
  X(reflection, u"reflection")                                          \
  X(softEdge, u"softEdge")                                              \
  /* extensions of drawing objects */                                   \
  X(a14_cameraTool, TESS_NS_A14 u":cameraTool")                         \
  X(a14_compatExt, TESS_NS_A14 u":compatExt")                           \
  X(a14_shadowObscured, TESS_NS_A14 u":shadowObscured")                 \
  X(a14_hiddenFill, TESS_NS_A14 u":hiddenFill")                         \
  X(a14_hiddenLine, TESS_NS_A14 u":hiddenLine")                         \
  X(a14_imgProps, TESS_NS_A14 u":imgProps")                             \
  X(a14_imgLayer, TESS_NS_A14 u":imgLayer")                             \
  X(asvg_svgBlip, TESS_NS_ASVG u":svgBlip")                             \
  /* theme part */                                                      \
  X(theme, u"theme")                                                    \
  X(themeElements, u"themeElements")                                    \
  X(clrScheme, u"clrScheme")                                            \
  X(fontScheme, u"fontScheme")                                          \
  X(fmtScheme, u"fmtScheme")                                            \
  X(lt1, u"lt1")                                                        \
  X(dk1, u"dk1")                                                        \
  X(lt2, u"lt2")                                                        \
  X(dk2, u"dk2")                                                        \
  X(accent1, u"accent1")                                                \
  X(accent2, u"accent2")                                                \
  X(accent3, u"accent3")                                                \
  X(accent4, u"accent4")                                                \
  X(accent5, u"accent5")                                                \
  X(accent6, u"accent6")                                                \
  X(hlink, u"hlink")                                                    \
  X(folHlink, u"folHlink")                                              \
  X(majorFont, u"majorFont")                                            \
  X(minorFont, u"minorFont")                                            \
  X(fillStyleLst, u"fillStyleLst")                                      \
  X(bgFillStyleLst, u"bgFillStyleLst")                                  \
  X(lnStyleLst, u"lnStyleLst")                                          \
  X(effectStyleLst, u"effectStyleLst")                                  \
  X(effectStyle, u"effectStyle")                                        \
  /* comments part */                                                   \
  X(comments, u"comments")                                              \
  X(authors, u"authors")                                                \
  X(author, u"author")                                                  \
  X(commentList, u"commentList")                                        \
  X(comment, u"comment")                                                \
  X(text, u"text")                                                      \
  /* table parts */                                                     \
  X(table, u"table")                                                    \
  X(tablePart, u"tablePart")                                            \
  X(tableColumns, u"tableColumns")                                      \
  X(tableColumn, u"tableColumn")                                        \
  X(calculatedColumnFormula, u"calculatedColumnFormula")                \
  X(totalsRowFormula, u"totalsRowFormula")                              \
  X(xmlColumnPr, u"xmlColumnPr")                                        \
  X(filterColumn, u"filterColumn")                                      \
  X(tableStyleInfo, u"tableStyleInfo")                                  \
  X(singleXmlCells, u"singleXmlCells")                                  \
  /* document properties */                                             \
  X(coreProperties, u"coreProperties")                                  \
  X(category, u"category")                                              \
  X(contentStatus, u"contentStatus")                                    \
  X(keywords, u"keywords")                                              \
  X(lastModifiedBy, u"lastModifiedBy")                                  \
  X(lastPrinted, u"lastPrinted")                                        \
  X(revision, u"revision")                                              \
  X(version, u"version")                                                \
  X(Properties, u"Properties")                                          \
  X(Company, u"Company")                                                \
  X(HyperlinkBase, u"HyperlinkBase")                                    \
  X(Manager, u"Manager")                                                \
  X(Template, u"Template")                                              \
  X(Application, u"Application")                                        \
  X(property, u"property")                                              \
  X(lpwstr, u"lpwstr")                                                  \
  X(r8, u"r8")                                                          \
  X(i4, u"i4")                                                          \
  X(bool_, u"bool")                                                     \
  X(filetime, u"filetime")                                              \
  X(blob, u"blob")                                                      \
  /* external links */                                                  \
  X(externalLink, u"externalLink")                                      \
  X(externalBook, u"externalBook")                                      \
  X(oleLink, u"oleLink")                                                \
  X(ddeLink, u"ddeLink")                                                \
  X(sheetNames, u"sheetNames")                                          \
  X(sheetName, u"sheetName")                                            \
  X(sheetDataSet, u"sheetDataSet")                                      \
  X(cell, u"cell")                                                      \
  X(oleItems, u"oleItems")                                              \
  X(oleItem, u"oleItem")                                                \
  X(ddeItems, u"ddeItems")                                              \
  X(ddeItem, u"ddeItem")                                                \
  X(x14_oleItem, TESS_NS_X14 u":oleItem")                               \
  /* data connections */                                                \
  X(connections, u"connections")                                        \
  X(connection, u"connection")                                          \
  X(tables, u"tables")                                                  \
  X(m, u"m")                                                            \
  X(s, u"s")                                                            \
  X(textFields, u"textFields")                                          \
  X(textField, u"textField")                                            \
  X(parameter, u"parameter")                                            \
  X(parameters, u"parameters")                                          \
  X(dbPr, u"dbPr")                                                      \
  X(olapPr, u"olapPr")                                                  \
  X(webPr, u"webPr")                                                    \
  X(textPr, u"textPr")                                                  \
  /* core properties of the Dublin Core namespace */                    \
  X(dc_creator, TESS_NS_DC u":creator")                                 \
  X(dc_description, TESS_NS_DC u":description")                         \
  X(dc_identifier, TESS_NS_DC u":identifier")                           \
  X(dc_language, TESS_NS_DC u":language")                               \
  X(dc_subject, TESS_NS_DC u":subject")                                 \
  X(dc_title, TESS_NS_DC u":title")                                     \
  /* the agile encryption descriptor */                                 \
  X(encryption, u"encryption")                                          \
  X(keyData, u"keyData")                                                \
  X(dataIntegrity, u"dataIntegrity")                                    \
  X(keyEncryptors, u"keyEncryptors")                                    \
  X(keyEncryptor, u"keyEncryptor")                                      \
  X(pk_encryptedKey, TESS_NS_PK u":encryptedKey")
