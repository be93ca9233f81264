"""Black-box checks of drawings in saved workbooks.

  notes FILE            prints "SHEET ROW COL TEXT" for every comment python3-xlrd reads
  pdfpixels FILE.pdf R G B  prints the number of pixels within 40 of the colour in the PDF's RGB images
"""
import re
import sys
import zlib


def notes(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    for s in range(book.nsheets):
        sheet = book.sheet_by_index(s)
        for (row, col), note in sorted(sheet.cell_note_map.items()):
            print(s, row, col, note.text.encode("unicode_escape").decode("ascii"))


def pdfpixels(path, colour):
    data = open(path, "rb").read()
    count = 0
    pattern = rb"<<([^>]*?/Subtype\s*/Image.*?)>>\s*stream\r?\n"
    for m in re.finditer(pattern, data, re.S):
        head = m.group(1)
        if b"/DeviceRGB" not in head or b"/FlateDecode" not in head or b"/DecodeParms" in head:
            continue
        try:
            pixels = zlib.decompressobj().decompress(data[m.end():])
        except zlib.error:
            continue
        for i in range(0, len(pixels) - 2, 3):
            if all(abs(pixels[i + k] - colour[k]) <= 40 for k in range(3)):
                count += 1
    print(count)


if __name__ == "__main__":
    if sys.argv[1] == "notes":
        notes(sys.argv[2])
    else:
        pdfpixels(sys.argv[2], [int(v) for v in sys.argv[3:6]])
