#!/usr/bin/python3
"""What two other readers see of the drawing objects of .xls files, one line per fact on standard output.

  xls_drawing_olefile_lo.py ole FILE...   python3-olefile: per sheet the objects of its OBJ records in stream
                                   order (type, id), the shape names (escher property 0x0380) and the
                                   texts of its TXO records, the click hyperlinks of its shapes (escher
                                   property 0x0382 read as HLINK data: a URL moniker's address with the
                                   location after "#") with their tooltips (tertiary property 0x038D);
                                   per file the picture store's entries with their size field and the
                                   length of their blip record
  xls_drawing_olefile_lo.py lo FILE...    LibreOffice through python3-uno: per sheet the shapes of its draw page
                                   in order (kind, name, first cell row and column, 0-based), the
                                   hyperlinks of the shapes that have one, and the number of pictures

Lines, fields separated by tabs (sheets 1-based; texts with line feeds written \\n):
  file PATH
  sheet N object TYPE ID | sheet N name NAME | sheet N text TEXT       (ole)
  sheet N link TARGET | sheet N tip TOOLTIP                             (ole)
  sheet N link NAME TARGET                                              (lo)
  blip TYPE SIZE-FIELD BLIP-LENGTH+8                                    (ole)
  sheet N shape KIND NAME ROW COL | sheet N pictures COUNT              (lo)
  error TEXT                                                            (a file that cannot be read)
Both run as black boxes on the bytes of the files.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def records(stream):
    at = 0
    while at + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, at)
        yield rid, stream[at + 4:at + 4 + size]
        at += 4 + size


URL_MONIKER = bytes.fromhex("E0C9EA79F9BACE118C8200AA004BA90B")


def hlink_target(data):
    """The address of HLINK data (class id, stream version, flags, ...) holding a URL moniker, with its
    location after "#"; "?" for data this reader does not take."""
    def text(at):
        n = struct.unpack_from("<I", data, at)[0]
        return data[at + 4:at + 4 + 2 * n].decode("utf-16-le", "replace").rstrip("\x00"), at + 4 + 2 * n
    try:
        flags = struct.unpack_from("<I", data, 20)[0]
        at = 24
        if flags & 0x10:
            _, at = text(at)
        if flags & 0x80:
            _, at = text(at)
        address = ""
        if flags & 0x01:
            if flags & 0x100:
                address, at = text(at)
            elif data[at:at + 16] == URL_MONIKER:
                n = struct.unpack_from("<I", data, at + 16)[0]
                address = data[at + 20:at + 20 + n].decode("utf-16-le", "replace").split("\x00")[0]
                at += 20 + n
            else:
                return "?"
        if flags & 0x08:
            location, at = text(at)
            address += "#" + location
        return address
    except (struct.error, IndexError):
        return "?"


def properties(data, body, end, count):
    """The entries of a property table: (id, value, complex bytes or None)."""
    complex_at = body + 6 * count
    for k in range(count):
        if body + 6 * k + 6 > end:
            break
        pid, value = struct.unpack_from("<HI", data, body + 6 * k)
        if pid & 0x8000:
            yield pid & 0x3FFF, value, data[complex_at:complex_at + value]
            complex_at += value
        else:
            yield pid & 0x3FFF, value, None


def escher(data, at, end, out, depth=0, links=None):
    """Walks the escher records of data[at:end], collecting shape names of the property tables (and the
    click hyperlinks with their tooltips into links)."""
    while at + 8 <= end:
        pre, rid, length = struct.unpack_from("<HHI", data, at)
        body = at + 8
        if pre & 0x0F == 0x0F:
            if depth < 64:
                escher(data, body, min(body + length, end), out, depth + 1, links)
        elif rid in (0xF00B, 0xF122):
            for pid, value, complex in properties(data, body, min(body + length, end), pre >> 4):
                if complex is None:
                    continue
                if pid == 0x0380 and rid == 0xF00B:
                    out.append(complex.decode("utf-16-le", "replace").rstrip("\x00"))
                elif pid == 0x0382 and rid == 0xF00B and links is not None:
                    links.append(("link", hlink_target(complex)))
                elif pid == 0x038D and rid == 0xF122 and links is not None:
                    links.append(("tip", complex.decode("utf-16-le", "replace").rstrip("\x00")))
        at = body + length


def txo_text(pieces):
    """The text of a TXO from the CONTINUE bodies after it (each piece starting with its option byte)."""
    if not pieces:
        return ""
    first = pieces[0]
    if not first:
        return ""
    wide = first[0] & 1
    raw = first[1:]
    return raw.decode("utf-16-le", "replace") if wide else raw.decode("latin-1")


def ole(path):
    import olefile
    f = olefile.OleFileIO(path)
    name = "Workbook" if f.exists("Workbook") else "Book"
    stream = f.openstream(name).read()
    sheets, current, blips, group, drawing = [], None, [], b"", b""
    items = list(records(stream))
    i = 0
    depth = 0
    while i < len(items):
        rid, body = items[i]
        if rid == 0x0809:
            depth += 1
            # A section of its own (not the globals, not a chart inside a sheet).
            if depth == 1 and len(body) >= 4 and struct.unpack_from("<H", body, 2)[0] != 0x0005:
                current = {"objects": [], "names": [], "texts": [], "links": []}
                drawing = b""
        elif rid == 0x000A:
            if depth == 1 and current is not None:
                escher(drawing, 0, len(drawing), current["names"], 0, current["links"])
                sheets.append(current)
                current = None
            depth -= 1
        elif rid == 0x00EB:
            group += body
            while i + 1 < len(items) and items[i + 1][0] in (0x003C, 0x00EB):
                i += 1
                group += items[i][1]
        elif current is not None and depth == 1:
            if rid == 0x00EC:
                drawing += body
            elif rid == 0x005D and len(body) >= 8 and struct.unpack_from("<H", body, 0)[0] == 0x15:
                ot, oid = struct.unpack_from("<HH", body, 4)
                current["objects"].append([ot, oid])
            elif rid == 0x01B6:
                pieces = []
                while i + 1 < len(items) and items[i + 1][0] == 0x003C:
                    i += 1
                    pieces.append(items[i][1])
                current["texts"].append(txo_text(pieces))
        i += 1
    # The picture store: FBSE (36 bytes, its size field at 20), the name, then the blip record.
    at = 0
    while at + 8 <= len(group):
        pre, rid, length = struct.unpack_from("<HHI", group, at)
        if rid == 0xF001:
            k = at + 8
            while k + 8 <= at + 8 + length:
                bpre, brid, blen = struct.unpack_from("<HHI", group, k)
                if brid == 0xF007 and k + 8 + 36 <= len(group):
                    size = struct.unpack_from("<I", group, k + 8 + 20)[0]
                    name = group[k + 8 + 33]
                    blip = k + 8 + 36 + name
                    blip_len = struct.unpack_from("<I", group, blip + 4)[0] if blip + 8 <= len(group) else -1
                    blips.append({"type": group[k + 8], "size": size, "blip": blip_len + 8})
                k += 8 + blen
            break
        at += 8 + (length if pre & 0x0F != 0x0F else 0)
    return {"sheets": sheets, "blips": blips}


def lo(paths):
    import uno
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    profile = tempfile.mkdtemp(prefix="tess-lo-")
    pipe = "tess_drawing_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--nologo", "--norestore",
                               "-env:UserInstallation=file://" + profile, "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = {}
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(240):
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.5)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        for path in paths:
            try:
                doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                   (prop("Hidden", True),))
                sheets = []
                for s in range(doc.Sheets.getCount()):
                    page = doc.Sheets.getByIndex(s).DrawPage
                    shapes, links, pictures = [], [], 0
                    for k in range(page.getCount()):
                        shape = page.getByIndex(k)
                        kind = shape.getShapeType().split(".")[-1]
                        if kind == "GraphicObjectShape":
                            pictures += 1
                        row = col = -1
                        try:
                            anchor = shape.Anchor
                            if anchor is not None and hasattr(anchor, "CellAddress"):
                                row, col = anchor.CellAddress.Row, anchor.CellAddress.Column
                        except Exception:
                            pass
                        shapes.append([kind, shape.Name, row, col])
                        try:
                            target = shape.Hyperlink
                        except Exception:
                            target = ""
                        if target:
                            links.append([shape.Name, target])
                    sheets.append({"shapes": shapes, "shape_links": links, "pictures": pictures})
                out[path] = {"sheets": sheets}
                doc.close(True)
            except Exception as e:
                out[path] = {"error": str(e)}
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
        shutil.rmtree(profile, ignore_errors=True)
    return out


def field(text):
    return str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def lines_of(path, result):
    out = ["file\t" + field(path)]
    if "error" in result:
        return out + ["error\t" + field(result["error"])]
    for n, sheet in enumerate(result["sheets"], 1):
        for ot, oid in sheet.get("objects", []):
            out.append("sheet\t%d\tobject\t%d\t%d" % (n, ot, oid))
        for name in sheet.get("names", []):
            out.append("sheet\t%d\tname\t%s" % (n, field(name)))
        for text in sheet.get("texts", []):
            out.append("sheet\t%d\ttext\t%s" % (n, field(text)))
        for kind, value in sheet.get("links", []):
            out.append("sheet\t%d\t%s\t%s" % (n, kind, field(value)))
        for kind, name, row, col in sheet.get("shapes", []):
            out.append("sheet\t%d\tshape\t%s\t%s\t%d\t%d" % (n, kind, field(name), row, col))
        for name, target in sheet.get("shape_links", []):
            out.append("sheet\t%d\tlink\t%s\t%s" % (n, field(name), field(target)))
        if "pictures" in sheet:
            out.append("sheet\t%d\tpictures\t%d" % (n, sheet["pictures"]))
    for b in result.get("blips", []):
        out.append("blip\t%d\t%d\t%d" % (b["type"], b["size"], b["blip"]))
    return out


def main():
    mode, paths = sys.argv[1], sys.argv[2:]
    results = lo(paths) if mode == "lo" else {}
    if mode != "lo":
        for path in paths:
            try:
                results[path] = ole(path)
            except Exception as e:
                results[path] = {"error": str(e)}
    for path in paths:
        print("\n".join(lines_of(path, results[path])))


if __name__ == "__main__":
    main()
