// The names of the switches of the legacy drawing, data-connection and shape-geometry readers and of
// the word lookups of the other readers (attribute words, built-in name texts, file extensions), with
// the lists of words that stand for numbers. They are numbered after the names of name_tag_list.h
// (TXlsxTag::FirstMore on) and follow its rules: one tag per name, the name as GetElementName gives it.
// Kept apart from that list so that a new name here rebuilds only the readers that use it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "workbook/foundations/xml/name_tags.h"

// This has to be a macro holding a literal, not a constant, because the name lists rely on
// adjacent string literals being joined at compile time: TESS_NS_O u":lock" becomes the single
// text u"urn:schemas-microsoft-com:office:office:lock". The colon before the local name belongs to
// the list entry, so the prefix must not end in one; a second colon would give a text that no
// element name equals. The u prefix matches the char16_t texts of the lists.
#define TESS_NS_O u"urn:schemas-microsoft-com:office:office"
// The prefix of the xv_ entries, joined the same way: xv_Row stands for
// u"urn:schemas-microsoft-com:office:excel:Row". It keeps elements of this namespace apart from
// plain words spelled alike. The list holds both xv_Checked, the element with the namespace, and
// Checked, the bare word u"Checked"; they are different texts with different tags, so a switch
// must name the one it means. Changing a character here changes the text of every xv_ entry at
// once, while their identifiers and numbers stay as they are.
#define TESS_NS_XV u"urn:schemas-microsoft-com:office:excel"

// Pivot caches and pivot tables: elements, the source type word and the root attributes a rebuilt
// cache drops. X(identifier, name)
#define TESS_PIVOT_NAME_TAGS(X)                                             \
  X(pivotCache, u"pivotCache")                                              \
  X(pivotCacheDefinition, u"pivotCacheDefinition")                          \
  X(pivotTableDefinition, u"pivotTableDefinition")                          \
  X(cacheSource, u"cacheSource")                                            \
  X(consolidation, u"consolidation")                                        \
  X(worksheetSource, u"worksheetSource")                                    \
  X(pages, u"pages")                                                        \
  X(rangeSets, u"rangeSets")                                                \
  X(rangeSet, u"rangeSet")                                                  \
  X(location, u"location")                                                  \
  X(x14_pivotCaches, TESS_NS_X14 u":pivotCaches")                           \
  X(x15_pivotCaches, TESS_NS_X15 u":pivotCaches")                           \
  X(x15_timelineCachePivotCaches, TESS_NS_X15 u":timelineCachePivotCaches") \
  X(external, u"external")                                                  \
  X(id, u"id")                                                              \
  X(invalid, u"invalid")                                                    \
  X(refreshOnLoad, u"refreshOnLoad")                                        \
  X(upgradeOnRefresh, u"upgradeOnRefresh")

// The words of cell styles (fill patterns, border styles, alignments), of the preset table styles the
// program ships and of DrawingML fills, lines and pictures. X(identifier, name)
#define TESS_STYLE_NAME_TAGS(X)              \
  X(mediumGray, u"mediumGray")               \
  X(darkGray, u"darkGray")                   \
  X(lightGray, u"lightGray")                 \
  X(darkHorizontal, u"darkHorizontal")       \
  X(darkVertical, u"darkVertical")           \
  X(darkDown, u"darkDown")                   \
  X(darkUp, u"darkUp")                       \
  X(darkGrid, u"darkGrid")                   \
  X(darkTrellis, u"darkTrellis")             \
  X(lightHorizontal, u"lightHorizontal")     \
  X(lightVertical, u"lightVertical")         \
  X(lightDown, u"lightDown")                 \
  X(lightUp, u"lightUp")                     \
  X(lightGrid, u"lightGrid")                 \
  X(lightTrellis, u"lightTrellis")           \
  X(gray125, u"gray125")                     \
  X(gray0625, u"gray0625")                   \
  X(thin, u"thin")                           \
  X(medium, u"medium")                       \
  X(dashed, u"dashed")                       \
  X(dotted, u"dotted")                       \
  X(thick, u"thick")                         \
  X(hair, u"hair")                           \
  X(mediumDashed, u"mediumDashed")           \
  X(mediumDashDot, u"mediumDashDot")         \
  X(dashDotDot, u"dashDotDot")               \
  X(mediumDashDotDot, u"mediumDashDotDot")   \
  X(slantDashDot, u"slantDashDot")           \
  X(center, u"center")                       \
  X(justify, u"justify")                     \
  X(centerContinuous, u"centerContinuous")   \
  X(distributed, u"distributed")             \
  X(presetTableStyles, u"presetTableStyles") \
  X(pct5, u"pct5")                           \
  X(pct10, u"pct10")                         \
  X(pct20, u"pct20")                         \
  X(pct25, u"pct25")                         \
  X(pct30, u"pct30")                         \
  X(pct40, u"pct40")                         \
  X(pct50, u"pct50")                         \
  X(pct60, u"pct60")                         \
  X(pct70, u"pct70")                         \
  X(pct75, u"pct75")                         \
  X(pct80, u"pct80")                         \
  X(pct90, u"pct90")                         \
  X(horz, u"horz")                           \
  X(vert, u"vert")                           \
  X(ltHorz, u"ltHorz")                       \
  X(ltVert, u"ltVert")                       \
  X(dkHorz, u"dkHorz")                       \
  X(dkVert, u"dkVert")                       \
  X(narHorz, u"narHorz")                     \
  X(narVert, u"narVert")                     \
  X(dashHorz, u"dashHorz")                   \
  X(dashVert, u"dashVert")                   \
  X(cross, u"cross")                         \
  X(dnDiag, u"dnDiag")                       \
  X(upDiag, u"upDiag")                       \
  X(ltDnDiag, u"ltDnDiag")                   \
  X(ltUpDiag, u"ltUpDiag")                   \
  X(dkDnDiag, u"dkDnDiag")                   \
  X(dkUpDiag, u"dkUpDiag")                   \
  X(wdDnDiag, u"wdDnDiag")                   \
  X(wdUpDiag, u"wdUpDiag")                   \
  X(dashDnDiag, u"dashDnDiag")               \
  X(dashUpDiag, u"dashUpDiag")               \
  X(diagCross, u"diagCross")                 \
  X(smCheck, u"smCheck")                     \
  X(lgCheck, u"lgCheck")                     \
  X(smGrid, u"smGrid")                       \
  X(lgGrid, u"lgGrid")                       \
  X(dotGrid, u"dotGrid")                     \
  X(smConfetti, u"smConfetti")               \
  X(lgConfetti, u"lgConfetti")               \
  X(horzBrick, u"horzBrick")                 \
  X(diagBrick, u"diagBrick")                 \
  X(solidDmnd, u"solidDmnd")                 \
  X(openDmnd, u"openDmnd")                   \
  X(dotDmnd, u"dotDmnd")                     \
  X(plaid, u"plaid")                         \
  X(sphere, u"sphere")                       \
  X(weave, u"weave")                         \
  X(divot, u"divot")                         \
  X(shingle, u"shingle")                     \
  X(wave, u"wave")                           \
  X(trellis, u"trellis")                     \
  X(zigZag, u"zigZag")                       \
  X(circle, u"circle")                       \
  X(email, u"email")                         \
  X(screen, u"screen")                       \
  X(print, u"print")                         \
  X(hqprint, u"hqprint")                     \
  X(triangle, u"triangle")                   \
  X(stealth, u"stealth")                     \
  X(diamond, u"diamond")                     \
  X(oval, u"oval")                           \
  X(arrow, u"arrow")                         \
  X(true_, u"true")                          \
  X(n1, u"1")                                \
  X(on, u"on")                               \
  X(false_, u"false")                        \
  X(n0, u"0")

// The words of drawings: shape and text-body properties, preset, system and scheme colours, the
// built-in theme's names and scripts, and shape-guide formulas. X(identifier, name)
#define TESS_DRAWING_NAME_TAGS(X)                        \
  X(pi, u"pi")                                           \
  X(rnd, u"rnd")                                         \
  X(sq, u"sq")                                           \
  X(tri, u"tri")                                         \
  X(sysDash, u"sysDash")                                 \
  X(sysDot, u"sysDot")                                   \
  X(sysDashDot, u"sysDashDot")                           \
  X(sysDashDotDot, u"sysDashDotDot")                     \
  X(lgDash, u"lgDash")                                   \
  X(lgDashDot, u"lgDashDot")                             \
  X(lgDashDotDot, u"lgDashDotDot")                       \
  X(over, u"over")                                       \
  X(mult, u"mult")                                       \
  X(tl, u"tl")                                           \
  X(bl, u"bl")                                           \
  X(shdw1, u"shdw1")                                     \
  X(shdw2, u"shdw2")                                     \
  X(shdw3, u"shdw3")                                     \
  X(shdw4, u"shdw4")                                     \
  X(shdw5, u"shdw5")                                     \
  X(shdw6, u"shdw6")                                     \
  X(shdw7, u"shdw7")                                     \
  X(shdw8, u"shdw8")                                     \
  X(shdw9, u"shdw9")                                     \
  X(shdw10, u"shdw10")                                   \
  X(shdw11, u"shdw11")                                   \
  X(shdw12, u"shdw12")                                   \
  X(shdw13, u"shdw13")                                   \
  X(shdw14, u"shdw14")                                   \
  X(shdw15, u"shdw15")                                   \
  X(shdw16, u"shdw16")                                   \
  X(shdw17, u"shdw17")                                   \
  X(shdw18, u"shdw18")                                   \
  X(shdw19, u"shdw19")                                   \
  X(shdw20, u"shdw20")                                   \
  X(spAutoFit, u"spAutoFit")                             \
  X(fmla_MulDiv, u"*/")                                  \
  X(fmla_AddSub, u"+-")                                  \
  X(fmla_AddDiv, u"+/")                                  \
  X(fmla_IfElse, u"?:")                                  \
  X(clr, u"clr")                                         \
  X(ltGray, u"ltGray")                                   \
  X(invGray, u"invGray")                                 \
  X(grayWhite, u"grayWhite")                             \
  X(blackGray, u"blackGray")                             \
  X(blackWhite, u"blackWhite")                           \
  X(black, u"black")                                     \
  X(white, u"white")                                     \
  X(just, u"just")                                       \
  X(dist, u"dist")                                       \
  X(overflow, u"overflow")                               \
  X(clip, u"clip")                                       \
  X(ellipsis, u"ellipsis")                               \
  X(vert270, u"vert270")                                 \
  X(wordArtVert, u"wordArtVert")                         \
  X(eaVert, u"eaVert")                                   \
  X(mongolianVert, u"mongolianVert")                     \
  X(wordArtVertRtl, u"wordArtVertRtl")                   \
  X(l, u"l")                                             \
  X(justLow, u"justLow")                                 \
  X(thaiDist, u"thaiDist")                               \
  X(base, u"base")                                       \
  X(words, u"words")                                     \
  X(sng, u"sng")                                         \
  X(dbl, u"dbl")                                         \
  X(heavy, u"heavy")                                     \
  X(dottedHeavy, u"dottedHeavy")                         \
  X(dashHeavy, u"dashHeavy")                             \
  X(dashLong, u"dashLong")                               \
  X(dashLongHeavy, u"dashLongHeavy")                     \
  X(dotDash, u"dotDash")                                 \
  X(dotDashHeavy, u"dotDashHeavy")                       \
  X(dotDotDash, u"dotDotDash")                           \
  X(dotDotDashHeavy, u"dotDotDashHeavy")                 \
  X(wavy, u"wavy")                                       \
  X(wavyHeavy, u"wavyHeavy")                             \
  X(wavyDbl, u"wavyDbl")                                 \
  X(noStrike, u"noStrike")                               \
  X(sngStrike, u"sngStrike")                             \
  X(dblStrike, u"dblStrike")                             \
  X(small, u"small")                                     \
  X(aliceBlue, u"aliceBlue")                             \
  X(antiqueWhite, u"antiqueWhite")                       \
  X(aqua, u"aqua")                                       \
  X(aquamarine, u"aquamarine")                           \
  X(azure, u"azure")                                     \
  X(beige, u"beige")                                     \
  X(bisque, u"bisque")                                   \
  X(blanchedAlmond, u"blanchedAlmond")                   \
  X(blueViolet, u"blueViolet")                           \
  X(brown, u"brown")                                     \
  X(burlyWood, u"burlyWood")                             \
  X(cadetBlue, u"cadetBlue")                             \
  X(chartreuse, u"chartreuse")                           \
  X(chocolate, u"chocolate")                             \
  X(coral, u"coral")                                     \
  X(cornflowerBlue, u"cornflowerBlue")                   \
  X(cornsilk, u"cornsilk")                               \
  X(crimson, u"crimson")                                 \
  X(cyan, u"cyan")                                       \
  X(deepPink, u"deepPink")                               \
  X(deepSkyBlue, u"deepSkyBlue")                         \
  X(dimGray, u"dimGray")                                 \
  X(dkBlue, u"dkBlue")                                   \
  X(dkCyan, u"dkCyan")                                   \
  X(dkGoldenrod, u"dkGoldenrod")                         \
  X(dkGray, u"dkGray")                                   \
  X(dkGreen, u"dkGreen")                                 \
  X(dkKhaki, u"dkKhaki")                                 \
  X(dkMagenta, u"dkMagenta")                             \
  X(dkOliveGreen, u"dkOliveGreen")                       \
  X(dkOrange, u"dkOrange")                               \
  X(dkOrchid, u"dkOrchid")                               \
  X(dkRed, u"dkRed")                                     \
  X(dkSalmon, u"dkSalmon")                               \
  X(dkSeaGreen, u"dkSeaGreen")                           \
  X(dkSlateBlue, u"dkSlateBlue")                         \
  X(dkSlateGray, u"dkSlateGray")                         \
  X(dkTurquoise, u"dkTurquoise")                         \
  X(dkViolet, u"dkViolet")                               \
  X(dodgerBlue, u"dodgerBlue")                           \
  X(firebrick, u"firebrick")                             \
  X(floralWhite, u"floralWhite")                         \
  X(forestGreen, u"forestGreen")                         \
  X(fuchsia, u"fuchsia")                                 \
  X(gainsboro, u"gainsboro")                             \
  X(ghostWhite, u"ghostWhite")                           \
  X(gold, u"gold")                                       \
  X(goldenrod, u"goldenrod")                             \
  X(greenYellow, u"greenYellow")                         \
  X(honeydew, u"honeydew")                               \
  X(hotPink, u"hotPink")                                 \
  X(indianRed, u"indianRed")                             \
  X(indigo, u"indigo")                                   \
  X(ivory, u"ivory")                                     \
  X(khaki, u"khaki")                                     \
  X(lavender, u"lavender")                               \
  X(lavenderBlush, u"lavenderBlush")                     \
  X(lawnGreen, u"lawnGreen")                             \
  X(lemonChiffon, u"lemonChiffon")                       \
  X(lime, u"lime")                                       \
  X(limeGreen, u"limeGreen")                             \
  X(linen, u"linen")                                     \
  X(ltBlue, u"ltBlue")                                   \
  X(ltCoral, u"ltCoral")                                 \
  X(ltCyan, u"ltCyan")                                   \
  X(ltGoldenrodYellow, u"ltGoldenrodYellow")             \
  X(ltGreen, u"ltGreen")                                 \
  X(ltPink, u"ltPink")                                   \
  X(ltSalmon, u"ltSalmon")                               \
  X(ltSeaGreen, u"ltSeaGreen")                           \
  X(ltSkyBlue, u"ltSkyBlue")                             \
  X(ltSlateGray, u"ltSlateGray")                         \
  X(ltSteelBlue, u"ltSteelBlue")                         \
  X(ltYellow, u"ltYellow")                               \
  X(magenta, u"magenta")                                 \
  X(maroon, u"maroon")                                   \
  X(medAquamarine, u"medAquamarine")                     \
  X(medBlue, u"medBlue")                                 \
  X(medOrchid, u"medOrchid")                             \
  X(medPurple, u"medPurple")                             \
  X(medSeaGreen, u"medSeaGreen")                         \
  X(medSlateBlue, u"medSlateBlue")                       \
  X(medSpringGreen, u"medSpringGreen")                   \
  X(medTurquoise, u"medTurquoise")                       \
  X(medVioletRed, u"medVioletRed")                       \
  X(midnightBlue, u"midnightBlue")                       \
  X(mintCream, u"mintCream")                             \
  X(mistyRose, u"mistyRose")                             \
  X(moccasin, u"moccasin")                               \
  X(navajoWhite, u"navajoWhite")                         \
  X(navy, u"navy")                                       \
  X(oldLace, u"oldLace")                                 \
  X(olive, u"olive")                                     \
  X(oliveDrab, u"oliveDrab")                             \
  X(orange, u"orange")                                   \
  X(orangeRed, u"orangeRed")                             \
  X(orchid, u"orchid")                                   \
  X(paleGoldenrod, u"paleGoldenrod")                     \
  X(paleGreen, u"paleGreen")                             \
  X(paleTurquoise, u"paleTurquoise")                     \
  X(paleVioletRed, u"paleVioletRed")                     \
  X(papayaWhip, u"papayaWhip")                           \
  X(peachPuff, u"peachPuff")                             \
  X(peru, u"peru")                                       \
  X(pink, u"pink")                                       \
  X(plum, u"plum")                                       \
  X(powderBlue, u"powderBlue")                           \
  X(purple, u"purple")                                   \
  X(rosyBrown, u"rosyBrown")                             \
  X(royalBlue, u"royalBlue")                             \
  X(saddleBrown, u"saddleBrown")                         \
  X(salmon, u"salmon")                                   \
  X(sandyBrown, u"sandyBrown")                           \
  X(seaGreen, u"seaGreen")                               \
  X(seaShell, u"seaShell")                               \
  X(sienna, u"sienna")                                   \
  X(silver, u"silver")                                   \
  X(skyBlue, u"skyBlue")                                 \
  X(slateBlue, u"slateBlue")                             \
  X(slateGray, u"slateGray")                             \
  X(snow, u"snow")                                       \
  X(springGreen, u"springGreen")                         \
  X(steelBlue, u"steelBlue")                             \
  X(tan, u"tan")                                         \
  X(teal, u"teal")                                       \
  X(thistle, u"thistle")                                 \
  X(tomato, u"tomato")                                   \
  X(turquoise, u"turquoise")                             \
  X(violet, u"violet")                                   \
  X(wheat, u"wheat")                                     \
  X(whiteSmoke, u"whiteSmoke")                           \
  X(yellow, u"yellow")                                   \
  X(yellowGreen, u"yellowGreen")                         \
  X(n3dDkShadow, u"3dDkShadow")                          \
  X(n3dLight, u"3dLight")                                \
  X(activeBorder, u"activeBorder")                       \
  X(activeCaption, u"activeCaption")                     \
  X(appWorkspace, u"appWorkspace")                       \
  X(background, u"background")                           \
  X(btnFace, u"btnFace")                                 \
  X(btnHighlight, u"btnHighlight")                       \
  X(btnShadow, u"btnShadow")                             \
  X(btnText, u"btnText")                                 \
  X(captionText, u"captionText")                         \
  X(gradientActiveCaption, u"gradientActiveCaption")     \
  X(gradientInactiveCaption, u"gradientInactiveCaption") \
  X(grayText, u"grayText")                               \
  X(highlightText, u"highlightText")                     \
  X(hotLight, u"hotLight")                               \
  X(inactiveBorder, u"inactiveBorder")                   \
  X(inactiveCaption, u"inactiveCaption")                 \
  X(inactiveCaptionText, u"inactiveCaptionText")         \
  X(infoBk, u"infoBk")                                   \
  X(infoText, u"infoText")                               \
  X(menu, u"menu")                                       \
  X(menuBar, u"menuBar")                                 \
  X(menuHighlight, u"menuHighlight")                     \
  X(menuText, u"menuText")                               \
  X(scrollBar, u"scrollBar")                             \
  X(window, u"window")                                   \
  X(windowFrame, u"windowFrame")                         \
  X(windowText, u"windowText")                           \
  X(bg1, u"bg1")                                         \
  X(tx1, u"tx1")                                         \
  X(bg2, u"bg2")                                         \
  X(tx2, u"tx2")                                         \
  X(phClr, u"phClr")                                     \
  X(Office, u"Office")                                   \
  X(Office_Theme, u"Office Theme")                       \
  X(Arab, u"Arab")                                       \
  X(Hebr, u"Hebr")                                       \
  X(Viet, u"Viet")                                       \
  X(Khmr, u"Khmr")                                       \
  X(presetShapeDefinitons, u"presetShapeDefinitons")     \
  X(abs, u"abs")                                         \
  X(at2, u"at2")                                         \
  X(cat2, u"cat2")                                       \
  X(cos, u"cos")                                         \
  X(mod, u"mod")                                         \
  X(pin, u"pin")                                         \
  X(sat2, u"sat2")                                       \
  X(sin, u"sin")                                         \
  X(sqrt, u"sqrt")

// The words of chart enumerations (groupings, shapes, positions, units, axis and error-bar
// settings). X(identifier, name)
#define TESS_CHART_NAME_TAGS(X)            \
  X(standard, u"standard")                 \
  X(clustered, u"clustered")               \
  X(stacked, u"stacked")                   \
  X(percentStacked, u"percentStacked")     \
  X(bar, u"bar")                           \
  X(box, u"box")                           \
  X(cone, u"cone")                         \
  X(coneToMax, u"coneToMax")               \
  X(cylinder, u"cylinder")                 \
  X(pyramid, u"pyramid")                   \
  X(pyramidToMax, u"pyramidToMax")         \
  X(pie, u"pie")                           \
  X(cust, u"cust")                         \
  X(percent, u"percent")                   \
  X(filled, u"filled")                     \
  X(line, u"line")                         \
  X(lineMarker, u"lineMarker")             \
  X(smoothMarker, u"smoothMarker")         \
  X(area, u"area")                         \
  X(bestFit, u"bestFit")                   \
  X(inBase, u"inBase")                     \
  X(inEnd, u"inEnd")                       \
  X(outEnd, u"outEnd")                     \
  X(tr, u"tr")                             \
  X(hundreds, u"hundreds")                 \
  X(thousands, u"thousands")               \
  X(tenThousands, u"tenThousands")         \
  X(hundredThousands, u"hundredThousands") \
  X(millions, u"millions")                 \
  X(tenMillions, u"tenMillions")           \
  X(hundredMillions, u"hundredMillions")   \
  X(billions, u"billions")                 \
  X(trillions, u"trillions")               \
  X(gap, u"gap")                           \
  X(zero, u"zero")                         \
  X(span, u"span")                         \
  X(star, u"star")                         \
  X(exp, u"exp")                           \
  X(linear, u"linear")                     \
  X(log, u"log")                           \
  X(movingAvg, u"movingAvg")               \
  X(poly, u"poly")                         \
  X(power, u"power")                       \
  X(both, u"both")                         \
  X(fixedVal, u"fixedVal")                 \
  X(percentage, u"percentage")             \
  X(stdDev, u"stdDev")                     \
  X(stdErr, u"stdErr")                     \
  X(out, u"out")                           \
  X(low, u"low")                           \
  X(high, u"high")                         \
  X(nextTo, u"nextTo")                     \
  X(autoZero, u"autoZero")                 \
  X(between, u"between")                   \
  X(midCat, u"midCat")                     \
  X(minMax, u"minMax")                     \
  X(maxMin, u"maxMin")                     \
  X(days, u"days")                         \
  X(months, u"months")                     \
  X(years, u"years")                       \
  X(stack, u"stack")                       \
  X(stackScale, u"stackScale")             \
  X(outer, u"outer")                       \
  X(inner, u"inner")                       \
  X(factor, u"factor")                     \
  X(edge, u"edge")

// The words of legacy drawing styles: length units, boolean spellings, style properties and their
// values, system colour names and the sections of header and footer pictures. X(identifier, name)
#define TESS_VML_STYLE_NAME_TAGS(X)                  \
  X(px, u"px")                                       \
  X(pc, u"pc")                                       \
  X(cm, u"cm")                                       \
  X(mm, u"mm")                                       \
  X(upperT, u"T")                                    \
  X(True, u"True")                                   \
  X(False, u"False")                                 \
  X(visibility, u"visibility")                       \
  X(buttonface, u"buttonface")                       \
  X(buttonhighlight, u"buttonhighlight")             \
  X(buttonshadow, u"buttonshadow")                   \
  X(buttontext, u"buttontext")                       \
  X(infobackground, u"infobackground")               \
  X(scrollbar, u"scrollbar")                         \
  X(windowframe, u"windowframe")                     \
  X(windowtext, u"windowtext")                       \
  X(layout_flow, u"layout-flow")                     \
  X(mso_fit_shape_to_text, u"mso-fit-shape-to-text") \
  X(mso_layout_flow_alt, u"mso-layout-flow-alt")     \
  X(bottom_to_top, u"bottom-to-top")                 \
  X(top_to_bottom, u"top-to-bottom")                 \
  X(width, u"width")                                 \
  X(height, u"height")                               \
  X(LH, u"LH")                                       \
  X(CH, u"CH")                                       \
  X(RH, u"RH")                                       \
  X(LF, u"LF")                                       \
  X(CF, u"CF")                                       \
  X(RF, u"RF")                                       \
  X(FIRST, u"FIRST")                                 \
  X(EVEN, u"EVEN")

// X(identifier, name)
#define TESS_MORE_NAME_TAGS(X)                       \
  /* legacy drawings (VML) */                        \
  X(xml, u"xml")                                     \
  X(shapetype, u"shapetype")                         \
  X(imagedata, u"imagedata")                         \
  X(stroke, u"stroke")                               \
  X(textbox, u"textbox")                             \
  X(o_lock, TESS_NS_O u":lock")                      \
  X(xv_ClientData, TESS_NS_XV u":ClientData")        \
  X(xv_Anchor, TESS_NS_XV u":Anchor")                \
  X(xv_AutoFill, TESS_NS_XV u":AutoFill")            \
  X(xv_AutoLine, TESS_NS_XV u":AutoLine")            \
  X(xv_AutoPict, TESS_NS_XV u":AutoPict")            \
  X(xv_Camera, TESS_NS_XV u":Camera")                \
  X(xv_Checked, TESS_NS_XV u":Checked")              \
  X(xv_Column, TESS_NS_XV u":Column")                \
  X(xv_Row, TESS_NS_XV u":Row")                      \
  X(xv_DefaultSize, TESS_NS_XV u":DefaultSize")      \
  X(xv_Disabled, TESS_NS_XV u":Disabled")            \
  X(xv_DropLines, TESS_NS_XV u":DropLines")          \
  X(xv_Dx, TESS_NS_XV u":Dx")                        \
  X(xv_FmlaLink, TESS_NS_XV u":FmlaLink")            \
  X(xv_FmlaPict, TESS_NS_XV u":FmlaPict")            \
  X(xv_FmlaTxbx, TESS_NS_XV u":FmlaTxbx")            \
  X(xv_FmlaMacro, TESS_NS_XV u":FmlaMacro")          \
  X(xv_FmlaRange, TESS_NS_XV u":FmlaRange")          \
  X(xv_Horiz, TESS_NS_XV u":Horiz")                  \
  X(xv_Inc, TESS_NS_XV u":Inc")                      \
  X(xv_Locked, TESS_NS_XV u":Locked")                \
  X(xv_LockText, TESS_NS_XV u":LockText")            \
  X(xv_MapOCX, TESS_NS_XV u":MapOCX")                \
  X(xv_Max, TESS_NS_XV u":Max")                      \
  X(xv_Min, TESS_NS_XV u":Min")                      \
  X(xv_MoveWithCells, TESS_NS_XV u":MoveWithCells")  \
  X(xv_MultiSel, TESS_NS_XV u":MultiSel")            \
  X(xv_NoThreeD, TESS_NS_XV u":NoThreeD")            \
  X(xv_NoThreeD2, TESS_NS_XV u":NoThreeD2")          \
  X(xv_Page, TESS_NS_XV u":Page")                    \
  X(xv_PrintObject, TESS_NS_XV u":PrintObject")      \
  X(xv_Sel, TESS_NS_XV u":Sel")                      \
  X(xv_SelType, TESS_NS_XV u":SelType")              \
  X(xv_SizeWithCells, TESS_NS_XV u":SizeWithCells")  \
  X(xv_TextHAlign, TESS_NS_XV u":TextHAlign")        \
  X(xv_TextVAlign, TESS_NS_XV u":TextVAlign")        \
  X(xv_Val, TESS_NS_XV u":Val")                      \
  X(xv_Visible, TESS_NS_XV u":Visible")              \
  /* words of legacy drawings */                     \
  X(Button, u"Button")                               \
  X(Pict, u"Pict")                                   \
  X(Checkbox, u"Checkbox")                           \
  X(Radio, u"Radio")                                 \
  X(Label, u"Label")                                 \
  X(Spin, u"Spin")                                   \
  X(Scroll, u"Scroll")                               \
  X(List, u"List")                                   \
  X(GBox, u"GBox")                                   \
  X(Drop, u"Drop")                                   \
  X(Note, u"Note")                                   \
  X(square, u"square")                               \
  X(flat, u"flat")                                   \
  X(thinThin, u"thinThin")                           \
  X(thickThin, u"thickThin")                         \
  X(thinThick, u"thinThick")                         \
  X(thickBetweenThin, u"thickBetweenThin")           \
  X(solid, u"solid")                                 \
  X(dot, u"dot")                                     \
  X(dash, u"dash")                                   \
  X(longDash, u"longDash")                           \
  X(dashDot, u"dashDot")                             \
  X(longDashDot, u"longDashDot")                     \
  X(longDashDotDot, u"longDashDotDot")               \
  X(gradient, u"gradient")                           \
  X(gradientRadial, u"gradientRadial")               \
  X(frame, u"frame")                                 \
  X(pattern, u"pattern")                             \
  X(Multi, u"Multi")                                 \
  X(Extend, u"Extend")                               \
  X(multi, u"multi")                                 \
  X(Center, u"Center")                               \
  X(Bottom, u"Bottom")                               \
  X(Justify, u"Justify")                             \
  X(Distributed, u"Distributed")                     \
  X(Right, u"Right")                                 \
  X(dash_1_1, u"1 1")                                \
  /* words of data connections */                    \
  X(rtf, u"rtf")                                     \
  X(all, u"all")                                     \
  X(general, u"general")                             \
  X(MDY, u"MDY")                                     \
  X(DMY, u"DMY")                                     \
  X(YMD, u"YMD")                                     \
  X(MYD, u"MYD")                                     \
  X(DYM, u"DYM")                                     \
  X(YDM, u"YDM")                                     \
  X(skip, u"skip")                                   \
  X(EMD, u"EMD")                                     \
  X(mac, u"mac")                                     \
  X(win, u"win")                                     \
  X(dos, u"dos")                                     \
  X(other, u"other")                                 \
  X(doubleQuote, u"doubleQuote")                     \
  X(singleQuote, u"singleQuote")                     \
  X(prompt, u"prompt")                               \
  X(value, u"value")                                 \
  X(integrated, u"integrated")                       \
  X(stored, u"stored")                               \
  /* sheet features */                               \
  X(oddHeader, u"oddHeader")                         \
  X(oddFooter, u"oddFooter")                         \
  X(evenHeader, u"evenHeader")                       \
  X(evenFooter, u"evenFooter")                       \
  X(firstHeader, u"firstHeader")                     \
  X(firstFooter, u"firstFooter")                     \
  X(dataValidation, u"dataValidation")               \
  X(formula1, u"formula1")                           \
  X(formula2, u"formula2")                           \
  X(xm_f, TESS_NS_XM u":f")                          \
  X(xm_sqref, TESS_NS_XM u":sqref")                  \
  X(hyperlink, u"hyperlink")                         \
  X(protectedRange, u"protectedRange")               \
  X(formControlPr, u"formControlPr")                 \
  X(control, u"control")                             \
  X(oleObject, u"oleObject")                         \
  X(controlPr, u"controlPr")                         \
  X(objectPr, u"objectPr")                           \
  /* words of sheet features */                      \
  X(displayed, u"displayed")                         \
  X(blank, u"blank")                                 \
  X(NA, u"NA")                                       \
  X(whole, u"whole")                                 \
  X(decimal, u"decimal")                             \
  X(list, u"list")                                   \
  X(date, u"date")                                   \
  X(time, u"time")                                   \
  X(textLength, u"textLength")                       \
  X(custom, u"custom")                               \
  X(warning, u"warning")                             \
  X(information, u"information")                     \
  X(noControl, u"noControl")                         \
  X(disabled, u"disabled")                           \
  X(hiragana, u"hiragana")                           \
  X(fullKatakana, u"fullKatakana")                   \
  X(halfKatakana, u"halfKatakana")                   \
  X(fullAlpha, u"fullAlpha")                         \
  X(halfAlpha, u"halfAlpha")                         \
  X(fullHangul, u"fullHangul")                       \
  X(halfHangul, u"halfHangul")                       \
  X(notBetween, u"notBetween")                       \
  X(equal, u"equal")                                 \
  X(notEqual, u"notEqual")                           \
  X(greaterThan, u"greaterThan")                     \
  X(lessThan, u"lessThan")                           \
  X(greaterThanOrEqual, u"greaterThanOrEqual")       \
  X(lessThanOrEqual, u"lessThanOrEqual")             \
  X(CheckBox, u"CheckBox")                           \
  /* conditional formats */                          \
  X(cfRule, u"cfRule")                               \
  X(formula, u"formula")                             \
  X(colorScale, u"colorScale")                       \
  X(dataBar, u"dataBar")                             \
  X(iconSet, u"iconSet")                             \
  X(cfvo, u"cfvo")                                   \
  /* words of conditional formats */                 \
  X(expression, u"expression")                       \
  X(cellIs, u"cellIs")                               \
  X(top10, u"top10")                                 \
  X(uniqueValues, u"uniqueValues")                   \
  X(duplicateValues, u"duplicateValues")             \
  X(containsText, u"containsText")                   \
  X(notContainsText, u"notContainsText")             \
  X(beginsWith, u"beginsWith")                       \
  X(endsWith, u"endsWith")                           \
  X(containsBlanks, u"containsBlanks")               \
  X(notContainsBlanks, u"notContainsBlanks")         \
  X(containsErrors, u"containsErrors")               \
  X(notContainsErrors, u"notContainsErrors")         \
  X(timePeriod, u"timePeriod")                       \
  X(aboveAverage, u"aboveAverage")                   \
  X(today, u"today")                                 \
  X(yesterday, u"yesterday")                         \
  X(tomorrow, u"tomorrow")                           \
  X(last7Days, u"last7Days")                         \
  X(thisMonth, u"thisMonth")                         \
  X(lastMonth, u"lastMonth")                         \
  X(nextMonth, u"nextMonth")                         \
  X(thisWeek, u"thisWeek")                           \
  X(lastWeek, u"lastWeek")                           \
  X(nextWeek, u"nextWeek")                           \
  X(num, u"num")                                     \
  X(percentile, u"percentile")                       \
  X(autoMin, u"autoMin")                             \
  X(autoMax, u"autoMax")                             \
  X(icons3Arrows, u"3Arrows")                        \
  X(icons3ArrowsGray, u"3ArrowsGray")                \
  X(icons3Flags, u"3Flags")                          \
  X(icons3TrafficLights1, u"3TrafficLights1")        \
  X(icons3TrafficLights2, u"3TrafficLights2")        \
  X(icons3Signs, u"3Signs")                          \
  X(icons3Symbols, u"3Symbols")                      \
  X(icons3Symbols2, u"3Symbols2")                    \
  X(icons4Arrows, u"4Arrows")                        \
  X(icons4ArrowsGray, u"4ArrowsGray")                \
  X(icons4RedToBlack, u"4RedToBlack")                \
  X(icons4Rating, u"4Rating")                        \
  X(icons4TrafficLights, u"4TrafficLights")          \
  X(icons5Arrows, u"5Arrows")                        \
  X(icons5ArrowsGray, u"5ArrowsGray")                \
  X(icons5Rating, u"5Rating")                        \
  X(icons5Quarters, u"5Quarters")                    \
  X(icons3Triangles, u"3Triangles")                  \
  X(icons3Stars, u"3Stars")                          \
  X(icons5Boxes, u"5Boxes")                          \
  /* table parts, custom XML properties */           \
  X(queryTable, u"queryTable")                       \
  X(sum, u"sum")                                     \
  X(average, u"average")                             \
  X(count, u"count")                                 \
  X(countNums, u"countNums")                         \
  X(var, u"var")                                     \
  X(datastoreItem, u"datastoreItem")                 \
  X(schemaRefs, u"schemaRefs")                       \
  X(schemaRef, u"schemaRef")                         \
  TESS_PIVOT_NAME_TAGS(X)                            \
  TESS_STYLE_NAME_TAGS(X)                            \
  TESS_DRAWING_NAME_TAGS(X)                          \
  TESS_CHART_NAME_TAGS(X)                            \
  TESS_VML_STYLE_NAME_TAGS(X)                        \
  /* built-in defined names of Excel 2 to 4 files */ \
  X(Consolidate_Area, u"Consolidate_Area")           \
  X(Auto_Open, u"Auto_Open")                         \
  X(Auto_Close, u"Auto_Close")                       \
  X(Extract, u"Extract")                             \
  X(Database, u"Database")                           \
  X(Criteria, u"Criteria")                           \
  X(Print_Area, u"Print_Area")                       \
  X(Print_Titles, u"Print_Titles")                   \
  X(Recorder, u"Recorder")                           \
  X(Data_Form, u"Data_Form")                         \
  /* shape geometries */                             \
  X(shapeGeom, u"shapeGeom")                         \
  X(avLst, u"avLst")                                 \
  X(gdLst, u"gdLst")                                 \
  X(ahLst, u"ahLst")                                 \
  X(cxnLst, u"cxnLst")                               \
  X(pathLst, u"pathLst")                             \
  X(rect, u"rect")                                   \
  X(gd, u"gd")                                       \
  X(ahXY, u"ahXY")                                   \
  X(ahPolar, u"ahPolar")                             \
  X(cxn, u"cxn")                                     \
  X(moveTo, u"moveTo")                               \
  X(lnTo, u"lnTo")                                   \
  X(arcTo, u"arcTo")                                 \
  X(quadBezTo, u"quadBezTo")                         \
  X(cubicBezTo, u"cubicBezTo")                       \
  X(close, u"close")                                 \
  X(lighten, u"lighten")                             \
  X(lightenLess, u"lightenLess")                     \
  X(darken, u"darken")                               \
  X(darkenLess, u"darkenLess")                       \
  /* attribute words of the readers */               \
  X(overThenDown, u"overThenDown")                   \
  X(portrait, u"portrait")                           \
  X(default_, u"default")                            \
  X(atEnd, u"atEnd")                                 \
  X(Unchecked, u"Unchecked")                         \
  X(Checked, u"Checked")                             \
  X(Mixed, u"Mixed")                                 \
  X(DVASPECT_ICON, u"DVASPECT_ICON")                 \
  X(leftToRight, u"leftToRight")                     \
  X(rightToLeft, u"rightToLeft")                     \
  X(middle, u"middle")                               \
  X(xy, u"xy")                                       \
  X(in, u"in")                                       \
  X(ctr, u"ctr")                                     \
  X(sm, u"sm")                                       \
  X(lg, u"lg")                                       \
  X(absolute, u"absolute")                           \
  X(oneCell, u"oneCell")                             \
  X(shared, u"shared")                               \
  X(array, u"array")                                 \
  X(dataTable, u"dataTable")                         \
  X(n, u"n")                                         \
  X(inlineStr, u"inlineStr")                         \
  X(e, u"e")                                         \
  X(d, u"d")                                         \
  X(str, u"str")                                     \
  /* picture file extensions */                      \
  X(ext_emf, u".emf")                                \
  X(ext_wmf, u".wmf")                                \
  X(ext_jpeg, u".jpeg")                              \
  X(ext_png, u".png")                                \
  X(ext_bmp, u".bmp")                                \
  X(ext_pict, u".pict")                              \
  X(ext_tiff, u".tiff")                              \
  X(ext_gif, u".gif")

namespace workbook {

namespace TXlsxTag {
// Starting one past LastTag keeps the two number ranges from overlapping, so one int32_t can carry
// a tag of either list and one switch can have cases from both. If LastTag were 499, the first
// name below would be 500 and the second 501. The base moves whenever LastTag moves, so these
// numbers hold within one build only: they must not be written to a file or spelled as literals,
// and code compiled against the old value has to be rebuilt.
inline constexpr int32_t FirstMore = LastTag + 1;
namespace more_numbering {
// Lets the compiler count the entries: with no initialisers, the enumerators run 0, 1, 2 and so on
// in list order. The enum is unscoped, so its enumerators land in the surrounding namespace;
// more_numbering is there to hold them, because TXlsxTag declares constants with the same
// identifiers further down and the two would collide in one scope. An identifier entered twice in
// the lists fails to compile here as a redefinition. The same text entered under two identifiers
// is not caught here, so the rule of one tag per name has to be kept by hand.
enum TPlace : int32_t {
// Turns an entry into an enumerator and its comma and drops the text, so that only an entry's
// position decides its number. The first argument must therefore be a valid C++ identifier even
// where the text is not one: the keywords true, false and default are entered as true_, false_ and
// default_, the digits 0 and 1 as n0 and n1, u"3dLight" as n3dLight and u"3Arrows" as
// icons3Arrows. The comma after the last entry is what separates it from MoreCount.
#define TESS_MORE_PLACE(id, text) id,
  // Expands to xml = 0, shapetype = 1, imagedata = 2 and so on. The group lists are expanded where
  // they are named, in the middle: pivotCache comes straight after schemaRef, and Consolidate_Area
  // straight after EVEN, the last word of the legacy style group. A name added to a group thus
  // shifts everything behind it, including later groups. MoreCount stands after the last entry and
  // so equals the number of entries; anything put behind the list but before it would spoil that
  // count and LastMoreTag with it.
  TESS_MORE_NAME_TAGS(TESS_MORE_PLACE)
#undef TESS_MORE_PLACE
      MoreCount
};
}  // namespace more_numbering
// The place is qualified with more_numbering:: because a variable is already in scope inside its
// own initialiser: a plain id on the right would name the constant being declared, not the
// enumerator. The result is a compile-time int32_t usable as a case label, and inline lets every
// source file that includes this header share one definition. An identifier that TXlsxTag already
// declares is a redefinition error at this point, so a name must be new to the whole namespace and
// not just to these lists.
#define TESS_MORE_TAG(id, text) inline constexpr int32_t id = FirstMore + more_numbering::id;
// Second pass over the same list, which keeps constants and places in step without any number
// being written by hand. textbox is the fifth entry, so its place is 4 and its tag FirstMore + 4;
// in reverse, a tag of this range minus FirstMore is its position in the list. The macro supplies
// the semicolon after each constant, which is why none follows the call. The last constant equals
// LastMoreTag, since places end at MoreCount - 1, and both ends of the range are inclusive.
TESS_MORE_NAME_TAGS(TESS_MORE_TAG)
#undef TESS_MORE_TAG
inline constexpr int32_t LastMoreTag = FirstMore + more_numbering::MoreCount - 1;
}  // namespace TXlsxTag

// The words of an enumerated value in the order of the numbers they stand for: Value is a word's place
// in the list (otherwise for a word the list does not hold), Word the word of a place (empty outside
// the list). The reader and the writer of one vocabulary share it.
class TWordValues {
 public:
  // The order inside the braces is the meaning of the list: it must follow the numbers of the
  // value being read and written, so for {thin, medium, dashed} medium stands between the other
  // two in number as well. The tags are copied into tags_ first, and the switch is given a span
  // over that copy, not over the braces, because the array behind an initializer_list is gone once
  // the full expression that made it ends. The constructor is not explicit, so a braced list of
  // tags converts to a TWordValues wherever one is expected.
  TWordValues(std::initializer_list<int32_t> tags) : tags_(tags), switch_(std::span<const int32_t>(tags_)) {}
  // Choose otherwise with care, as it is the only sign that the word was not found. A negative
  // number cannot be mistaken for a place; with a list of three words, 1 would look the same as a
  // listed word, which suits a caller that wants a default but not one that must tell unknown
  // words apart. Spelling counts down to the case of letters: the names hold multi and Multi, and
  // Checkbox and CheckBox, as separate tags, so a list with one of a pair does not thereby cover
  // the other.
  int32_t Value(std::u16string_view word, int32_t otherwise) const;
  // The inverse of Value for the places of the list: looking up the word of a place gives that
  // place again, provided no tag is listed twice. A repeated tag would give two places the same
  // word, and Value can return only one of them, so a number written out could come back as
  // another. The parameter is signed, and negative numbers count as outside the list. A writer
  // should test for the empty result before using it, since it means that the number has no word,
  // not that the word is an empty text.
  std::u16string_view Word(int32_t value) const;

 private:
  // The tags in the order given, where the position carries the number and the tag only says which
  // word is meant. Appending a tag leaves the numbers of the earlier words alone, while inserting,
  // removing or swapping one changes what the words behind it stand for, for reading and writing
  // alike. The vector is filled once by the constructor, and both methods are const; it should
  // stay that way, because growing it could move its storage away from the span that switch_ was
  // built from.
  std::vector<int32_t> tags_;
  // Must stay declared after tags_. Members are initialised in the order of their declaration,
  // whatever order the constructor's list shows, so with the two swapped the span would be taken
  // from a vector that does not exist yet. It is built from the same tags in the same order as
  // tags_, which is what lets the direction from word to number and the direction from number to
  // word agree; a change to one without the other would break that.
  TTagSwitch switch_;
};

}  // namespace workbook
