#!/usr/bin/env python3
"""normalize_zip.py ZIP: writes ZIP again so that its bytes follow from what it
holds and from SOURCE_DATE_EPOCH alone. CPack's zips carry the builder's user
and group ids, access times and umask, and dates in the builder's time zone;
here every entry is dated SOURCE_DATE_EPOCH in UTC (when it is set; otherwise
its date is kept), folders and programs get mode 0755 and other files 0644,
no entry keeps an extra field, and the entries are in name order."""
import os
import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest date a zip entry can hold


def normalized(info, epoch):
    date = time.gmtime(max(epoch, ZIP_EPOCH))[:6] if epoch is not None else info.date_time
    entry = zipfile.ZipInfo(info.filename, date)
    entry.create_system = 3  # Unix, so that the modes below are read
    if info.is_dir():
        entry.external_attr = (0o40755 << 16) | 0x10  # 0x10: the MS-DOS folder flag
    else:
        executable = (info.external_attr >> 16) & 0o100
        entry.external_attr = (0o100755 if executable else 0o100644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
    return entry


def main(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    epoch = int(epoch) if epoch else None
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    temporary = path + ".normalizing"
    with zipfile.ZipFile(temporary, "w") as target:
        for info, data in entries:
            target.writestr(normalized(info, epoch), data)
    os.replace(temporary, path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: normalize_zip.py ZIP")
    main(sys.argv[1])
