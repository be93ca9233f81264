"""LibreOffice headless as a black box: converts files to .xlsx in a work folder of their own."""
import os
import subprocess


def converted_files(work, files):
    """Converts every file to .xlsx in work (with a LibreOffice profile of its own there) and yields
    (path, converted) in the order given; converted is None for a file LibreOffice did not convert."""
    os.makedirs(work, exist_ok=True)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.abspath(work) + "/profile",
                    "--headless", "--convert-to", "xlsx", "--outdir", work] + files,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    for path in files:
        name = os.path.basename(path)
        converted = os.path.join(work, os.path.splitext(name)[0] + ".xlsx")
        yield path, (converted if os.path.exists(converted) else None)
