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

// Feeds one vocabulary of XML names to whatever macro is passed as X, so identifiers, strings and
// tags can come from the same rows and stay in step. The first list passes three arguments, its
// tags written out and ascending from 108 to 1386; the second passes two, its numbers following
// from row order. A name goes in one list: extLst is in the first and so not in the second. The
// namespace macros must stay bare u literals, because rows join them to text such as u":Choice" by
// adjacent-literal concatenation, which parentheses or a constexpr variable would break.
#define TESS_NS_MC u"http://schemas.openxmlformats.org/markup-compatibility/2006"
// Prefix of the rows whose identifiers start with x14_. It keeps names apart that share a local
// name with the default namespace: conditionalFormatting and dataValidations each appear once
// plain and once with this URI in front, and the two get different tags, so a switch can send them
// to different readers. The text has to equal the namespace URI declared in the file character for
// character, since it becomes part of the compared name; a typing slip here still compiles, but
// the seven x14_ rows would then stop matching their elements. The colon comes from the row, not
// from this macro.
#define TESS_NS_X14 u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
// Prefix of the x15_ rows. The same local name may occur under both this URI and the one above:
// slicerCaches has an x14_ row and an x15_ row, which are two names with two tags, so a reader
// that accepts both needs a case for each. The plural and singular forms, such as
// timelineCacheRefs and timelineCacheRef, are separate rows as well, one for the container and one
// for its entries. Rows are numbered by position, so a row inserted between worksheet and
// chartsheet raises the tag of chartsheet and of the rows after it by one; use the identifier, not
// the number.
#define TESS_NS_X15 u"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"
#define TESS_NS_XM u"http://schemas.microsoft.com/office/excel/2006/main"
// Used by c14_style, which keeps the extension's style element apart from the plain style row of
// the chart names. That row closes the second list and therefore has no trailing backslash; a row
// added after it needs one put on the c14_style line first, or the macro ends there and the new
// row becomes stray code. Group headings inside the lists have to be block comments: lines are
// spliced before comments are removed, so a line comment ending in a backslash would swallow the
// row that follows it.
#define TESS_NS_C14 u"http://schemas.microsoft.com/office/drawing/2007/8/2/chart"
#define TESS_NS_C15 u"http://schemas.microsoft.com/office/drawing/2012/chart"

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
  X(c14_style, TESS_NS_C14 u":style")
