// The ids of the BIFF8 records the workbook engine handles by name, in one list that every folder of
// the engine shares.
#pragma once

#include <cstdint>

namespace workbook {

// BIFF8 record ids by name.
namespace Biff8Id {
inline constexpr int32_t Formula = 0x0006, Eof = 0x000A, CalcCount = 0x000C, CalcMode = 0x000D,
                         Precision = 0x000E, RefMode = 0x000F, Delta = 0x0010, Iteration = 0x0011,
                         Protect = 0x0012, Password = 0x0013, Header = 0x0014, Footer = 0x0015,
                         ExternSheet = 0x0017, Name = 0x0018, WindowProtect = 0x0019,
                         VerticalPageBreaks = 0x001A, HorizontalPageBreaks = 0x001B, Note = 0x001C,
                         Selection = 0x001D, DateMode = 0x0022, ExternName = 0x0023, LeftMargin = 0x0026,
                         RightMargin = 0x0027, TopMargin = 0x0028, BottomMargin = 0x0029,
                         PrintHeaders = 0x002A, PrintGridlines = 0x002B, FilePass = 0x002F, Font = 0x0031,
                         Continue = 0x003C, Window1 = 0x003D, Backup = 0x0040, Pane = 0x0041,
                         CodePage = 0x0042, DefColWidth = 0x0055, Obj = 0x005D, Scl = 0x00A0, Setup = 0x00A1,
                         ColInfo = 0x007D, Guts = 0x0080, WsBool = 0x0081, GridSet = 0x0082, HCenter = 0x0083,
                         VCenter = 0x0084, BoundSheet = 0x0085, WriteProt = 0x0086, Country = 0x008C,
                         HideObj = 0x008D, Sort = 0x0090, Palette = 0x0092, MulRk = 0x00BD, MulBlank = 0x00BE,
                         RString = 0x00D6, DbCell = 0x00D7, BookBool = 0x00DA, XF = 0x00E0,
                         InterfaceHdr = 0x00E1, InterfaceEnd = 0x00E2, MergeCells = 0x00E5,
                         MsoDrawingGroup = 0x00EB, MsoDrawing = 0x00EC, MsoDrawingSelection = 0x00ED,
                         Sst = 0x00FC, LabelSst = 0x00FD, ExtSst = 0x00FF, Txo = 0x01B6, Dv = 0x01BE,
                         DVal = 0x01B2, CondFmt = 0x01B0, Cf = 0x01B1, HLink = 0x01B8, Dimensions = 0x0200,
                         Blank = 0x0201, Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, String = 0x0207,
                         Row = 0x0208, Index = 0x020B, Array = 0x0221, DefaultRowHeight = 0x0225,
                         Table = 0x0236, Window2 = 0x023E, Rk = 0x027E, Style = 0x0293, Format = 0x041E,
                         ShrFmla = 0x04BC, Bof = 0x0809, ContinueBigName = 0x043C, ContinueFrt = 0x0812,
                         ContinueFrt11 = 0x0875, ContinueFrt12 = 0x087F, CrtMlFrtContinue = 0x089F,
                         FileSharing = 0x005B, WriteAccess = 0x005C, Prot4Rev = 0x01AF, Prot4RevPass = 0x01BC,
                         Xct = 0x0059, ImData = 0x007F, Crn = 0x005A, SaveRecalc = 0x005F, Template = 0x0060,
                         ObjProtect = 0x0063, StandardWidth = 0x0099, ScenProtect = 0x00DD, ObProj = 0x00D3,
                         Bitmap = 0x00E9, PhoneticInfo = 0x00EF, UsesElfs = 0x0160, Dsf = 0x0161,
                         SupBook = 0x01AE, RefreshAll = 0x01B7, CodeName = 0x01BA, EntExU2 = 0x01C2,
                         ExternNameBiff3 = 0x0223, SheetExt = 0x0862, HfPicture = 0x0866, Feat = 0x0868,
                         FeatHdr11 = 0x0871, Feat11 = 0x0872, List12 = 0x0877, Feat12 = 0x0878,
                         Compat12 = 0x088C, TableStyles = 0x088E, TableStyle = 0x088F,
                         TableStyleElement = 0x0890, NameCmt = 0x0894, MtrSettings = 0x089A,
                         CompressPictures = 0x089B, HeaderFooter = 0x089C, ForceFullCalculation = 0x08A3;
// FORMULA and ARRAY under the ids of Excel 4 and Excel 2, which some writers still put into BIFF8
// streams: read like Formula and Array (the bodies are the same).
inline constexpr int32_t FormulaBiff4 = 0x0406, ArrayBiff2 = 0x0021;
// The screen tip that follows a HLINK record.
inline constexpr int32_t HLinkTooltip = 0x0800;
// Shared-workbook and revision-log records.
inline constexpr int32_t RrdHead = 0x0138, UsrExcl = 0x0194, FileLock = 0x0195, RrdInfo = 0x0196;
// Pivot table records.
inline constexpr int32_t SxView = 0x00B0, Sxvd = 0x00B1, Sxvi = 0x00B2, Sxivd = 0x00B4, Sxli = 0x00B5,
                         Sxpi = 0x00B6, Sxdi = 0x00C5, SxRule = 0x00F0, SxEx = 0x00F1, SxFilt = 0x00F2,
                         SxSelect = 0x00F7, SxPair = 0x00F8, SxFmla = 0x00F9, SxFormat = 0x00FB,
                         SxVdEx = 0x0100, SxFormula = 0x0103, SxDbEx = 0x0122, QsiSxTag = 0x0802,
                         SxViewEx = 0x080C, SxViewEx9 = 0x0810, SxString = 0x00CD, DbQuery = 0x00DC,
                         SxAddl = 0x0864, SxUnnamed0881 = 0x0881;
// Query-table records (QSI opens a query table; the others follow it).
inline constexpr int32_t Qsi = 0x01AD, DbQueryExt = 0x0803, ExtString = 0x0804, TxtQuery = 0x0805,
                         Qsir = 0x0806, Qsif = 0x0807, OleDbConn = 0x080A;
// Chart records met outside the chart reader: the units record and the font-basis records.
inline constexpr int32_t ChartUnits = 0x1001, Fbi = 0x1060, Fbi2 = 0x1068;
// Records named once outside the lists above: sheet, workbook and style records.
inline constexpr int32_t PrintSize = 0x0033, Pls = 0x004D, Intl = 0x0061, Sync = 0x0097, Lpr = 0x0098,
                         FilterMode = 0x009B, FnGroupCount = 0x009C, Mms = 0x00C1, AutoFilterInfo = 0x009D,
                         AutoFilter = 0x009E, TabId = 0x013D, UserSViewBegin = 0x01AA, UserSViewEnd = 0x01AB,
                         RecalcId = 0x01C1, WebPub = 0x0801, FrtInfo = 0x0850, BookExt = 0x0863,
                         FeatHdr = 0x0867, DropDownObjIds = 0x0874, CondFmt12 = 0x0879, CF12 = 0x087A,
                         CFEx = 0x087B, XFCRC = 0x087C, XFExt = 0x087D, AutoFilter12 = 0x087E, Plv = 0x088B,
                         DXF = 0x088D, StyleEx = 0x0892, SortData = 0x0895, Theme = 0x0896;
}  // namespace Biff8Id

// The chart records' ids (the chart substream's records); the units and font-basis records, met
// outside charts too, are in Biff8Id.
struct ChartIds {
  static constexpr int32_t StartBlock = 0x0852, EndBlock = 0x0853, DataLabExtContents = 0x086B,
                           CrtLayout12 = 0x089D, CrtMlFrt = 0x089E, ShapePropsStream = 0x08A4,
                           CrtLayout12A = 0x08A7, Chart = 0x1002, Series = 0x1003, DataFormat = 0x1006,
                           LineFormat = 0x1007, MarkerFormat = 0x1009, AreaFormat = 0x100A,
                           PieFormat = 0x100B, AttachedLabel = 0x100C, SeriesText = 0x100D,
                           ChartFormat = 0x1014, Legend = 0x1015, Bar = 0x1017, Line = 0x1018, Pie = 0x1019,
                           Area = 0x101A, Scatter = 0x101B, ChartLine = 0x101C, Axis = 0x101D, Tick = 0x101E,
                           ValueRange = 0x101F, CatSerRange = 0x1020, AxisLineFormat = 0x1021,
                           DefaultText = 0x1024, Text = 0x1025, FontX = 0x1026, ObjectLink = 0x1027,
                           Frame = 0x1032, Begin = 0x1033, End = 0x1034, PlotArea = 0x1035, Chart3D = 0x103A,
                           DropBar = 0x103D, Radar = 0x103E, Surface = 0x103F, AxisParent = 0x1041,
                           LegendException = 0x1043, ShtProps = 0x1044, SerToCrt = 0x1045, AxesUsed = 0x1046,
                           SerParent = 0x104A, SerAuxTrend = 0x104B, IFmt = 0x104E, Pos = 0x104F,
                           ALRuns = 0x1050, AI = 0x1051, ClrtClient = 0x105C, SerAuxErrBar = 0x105B,
                           SerFmt = 0x105D, Chart3DBarShape = 0x105F, AxcExt = 0x1062, PlotGrowth = 0x1064,
                           SIIndex = 0x1065, GelFrame = 0x1066;
};

// The ids of the drawing records inside MSODRAWINGGROUP, MSODRAWING and OBJ records.
namespace EscherId {
inline constexpr int32_t DggContainer = 0xF000, BStoreContainer = 0xF001, DgContainer = 0xF002,
                         SpgrContainer = 0xF003, SpContainer = 0xF004, SolverContainer = 0xF005, Dgg = 0xF006,
                         Bse = 0xF007, Dg = 0xF008, Spgr = 0xF009, Sp = 0xF00A, Opt = 0xF00B,
                         Textbox = 0xF00C, ClientTextbox = 0xF00D, Anchor = 0xF00E, ChildAnchor = 0xF00F,
                         ClientAnchor = 0xF010, ClientData = 0xF011, ConnectorRule = 0xF012,
                         AlignRule = 0xF013, ArcRule = 0xF014, CalloutRule = 0xF017, SplitMenuColors = 0xF11E,
                         TertiaryOpt = 0xF122;
// A picture's BLIP record in the picture store: 0xF018 plus its kind.
inline constexpr int32_t BlipUnknown = 0xF019, BlipEmf = 0xF01A, BlipWmf = 0xF01B, BlipJpeg = 0xF01D,
                         BlipPng = 0xF01E, BlipDib = 0xF01F;
}  // namespace EscherId

// Whether a record of this id carries on the record before it.
constexpr bool IsContinueId(int32_t id) {
  return id == Biff8Id::Continue || id == Biff8Id::ContinueBigName || id == Biff8Id::ContinueFrt ||
         id == Biff8Id::ContinueFrt11 || id == Biff8Id::ContinueFrt12 || id == Biff8Id::CrtMlFrtContinue;
}

// The substream kinds of a BOF record (its second word).
namespace Biff8BofKind {
inline constexpr uint16_t Globals = 0x0005, Worksheet = 0x0010, Chart = 0x0020, MacroSheet = 0x0040,
                          Workspace = 0x0100;
}

}  // namespace workbook
