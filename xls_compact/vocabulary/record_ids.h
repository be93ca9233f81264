// The ids of the BIFF8 records the compact engine handles by name.
#pragma once

#include <cstdint>

namespace xls_compact::RecordId {

inline constexpr uint16_t Formula = 0x0006, Eof = 0x000A, Precision = 0x000E, RefMode = 0x000F,
                          Header = 0x0014, Footer = 0x0015, ExternSheet = 0x0017, Name = 0x0018,
                          VerticalPageBreaks = 0x001A, HorizontalPageBreaks = 0x001B, Note = 0x001C,
                          Selection = 0x001D, DateMode = 0x0022, ExternName = 0x0023, LeftMargin = 0x0026,
                          RightMargin = 0x0027, TopMargin = 0x0028, BottomMargin = 0x0029,
                          PrintGridlines = 0x002B, FilePass = 0x002F, Font = 0x0031, Continue = 0x003C,
                          Window1 = 0x003D, Pane = 0x0041, Pls = 0x004D, DefColWidth = 0x0055, Obj = 0x005D,
                          Template = 0x0060, ColInfo = 0x007D, ImData = 0x007F, Guts = 0x0080,
                          WsBool = 0x0081, HCenter = 0x0083, VCenter = 0x0084, BoundSheet = 0x0085,
                          Country = 0x008C, Palette = 0x0092, StandardWidth = 0x0099, FilterMode = 0x009B,
                          AutoFilterInfo = 0x009D, AutoFilter = 0x009E, Scl = 0x00A0, Setup = 0x00A1,
                          MulRk = 0x00BD, MulBlank = 0x00BE, ObProj = 0x00D3, RString = 0x00D6,
                          DbCell = 0x00D7, BookBool = 0x00DA, XF = 0x00E0, MergeCells = 0x00E5,
                          MsoDrawingGroup = 0x00EB, MsoDrawing = 0x00EC, MsoDrawingSelection = 0x00ED,
                          Sst = 0x00FC, LabelSst = 0x00FD, ExtSst = 0x00FF, TabId = 0x013D, SupBook = 0x01AE,
                          CondFmt = 0x01B0, Cf = 0x01B1, DVal = 0x01B2, Txo = 0x01B6, HLink = 0x01B8,
                          CodeName = 0x01BA, Dv = 0x01BE, Dimensions = 0x0200, Blank = 0x0201,
                          Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, String = 0x0207, Row = 0x0208,
                          Index = 0x020B, Array = 0x0221, DefaultRowHeight = 0x0225, Table = 0x0236,
                          Window2 = 0x023E, Rk = 0x027E, Style = 0x0293, FormulaBiff4 = 0x0406,
                          Format = 0x041E, ShrFmla = 0x04BC, HLinkTooltip = 0x0800, Bof = 0x0809,
                          BookExt = 0x0863, ChartUnits = 0x1001, Chart = 0x1002, ChartAi = 0x1051,
                          Fbi = 0x1060;
// A pivot cache's source range (in the globals) and a pivot table's view (in its sheet).
inline constexpr uint16_t DConRef = 0x0051, SxView = 0x00B0;

}  // namespace xls_compact::RecordId

// The ids of the drawing records inside MSODRAWINGGROUP, MSODRAWING and OBJ records.
namespace xls_compact::EscherId {

inline constexpr uint16_t DggContainer = 0xF000, BStoreContainer = 0xF001, DgContainer = 0xF002,
                          SpgrContainer = 0xF003, SpContainer = 0xF004, Spgr = 0xF009,
                          SolverContainer = 0xF005, Dgg = 0xF006, Bse = 0xF007, Dg = 0xF008, Sp = 0xF00A,
                          Opt = 0xF00B, ClientTextbox = 0xF00D, ClientAnchor = 0xF010, ClientData = 0xF011,
                          ConnectorRule = 0xF012, AlignRule = 0xF013, ArcRule = 0xF014, CalloutRule = 0xF017,
                          SplitMenuColors = 0xF11E;
// A picture's BLIP record in the picture store: 0xF018 plus its kind.
inline constexpr uint16_t BlipJpeg = 0xF01D, BlipPng = 0xF01E, BlipDib = 0xF01F;

}  // namespace xls_compact::EscherId

// The substream kinds of a BOF record (its second word).
namespace xls_compact::BofKind {

inline constexpr uint16_t Globals = 0x0005, Worksheet = 0x0010;

}  // namespace xls_compact::BofKind
