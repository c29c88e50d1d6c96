#!/usr/bin/python3
"""Tags files with mutagen and reads them back, for the interop tests.

  mutagen_tags.py dump FILE...
      One line per tag value: FILE, TAB, KEY, TAB, VALUE (tab, newline and
      backslash escaped as \\t, \\n and \\\\). Pictures show as their type,
      MIME type and the SHA-1 of their bytes. A file mutagen cannot read
      gives the key "!error".
  mutagen_tags.py id3 FILE VERSION PADDING [v1] [KEY=VALUE...]
      Writes a new ID3v2 tag (version 3 or 4, PADDING bytes of padding) into
      an MP3 file or into the "id3 " chunk of a WAV file. Keys are frame ids;
      TXXX:DESC=VALUE, COMM=VALUE, APIC:TYPE=PNGFILE; a repeated key adds a
      value. "v1" also writes an ID3v1 block (MP3 only).
  mutagen_tags.py vorbis FILE [KEY=VALUE...]
      Appends comments to a FLAC or Ogg Vorbis file; PICTURE:TYPE=PNGFILE adds
      a picture (a FLAC picture block, or METADATA_BLOCK_PICTURE in Ogg).
  mutagen_tags.py mp4 FILE [KEY=VALUE...]
      Sets MP4 atoms; a repeated key makes a list; covr=PNGFILE adds a cover;
      ----:MEAN:NAME=VALUE a freeform atom; trkn=N/M.
"""
import base64
import hashlib
import sys

import mutagen
from mutagen import flac, id3, mp4, oggvorbis, wave


def esc(text):
    return str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def picture(kind, mime, data):
    return "%s:%s:%s" % (kind, mime, hashlib.sha1(data).hexdigest())


def id3_values(tags):
    for frame in tags.values():
        key = frame.HashKey
        if isinstance(frame, id3.APIC):
            yield key, picture(int(frame.type), frame.mime, frame.data)
        elif isinstance(frame, id3.TextFrame):
            for text in frame.text:
                yield key, text
        elif isinstance(frame, id3.POPM):
            yield key, "%s:%s:%s" % (frame.email, frame.rating, getattr(frame, "count", 0))
        elif hasattr(frame, "data"):
            yield key, hashlib.sha1(frame.data).hexdigest()
        else:
            yield key, repr(frame)


def values(path):
    f = mutagen.File(path)
    if f is None:
        raise ValueError("not a known file")
    if isinstance(f, (mutagen.mp3.MP3, wave.WAVE)):
        if f.tags is not None:
            yield from id3_values(f.tags)
    elif isinstance(f, (flac.FLAC, oggvorbis.OggVorbis)):
        for key, value in (f.tags or []):
            if key.upper() == "METADATA_BLOCK_PICTURE":
                p = flac.Picture(base64.b64decode(value))
                yield "PICTURE", picture(p.type, p.mime, p.data)
            else:
                yield key.upper(), value
        if isinstance(f, flac.FLAC):
            for p in f.pictures:
                yield "PICTURE", picture(p.type, p.mime, p.data)
            if f.seektable is not None:
                yield "!seektable", len(f.seektable.seekpoints)
    elif isinstance(f, mp4.MP4):
        for key, items in sorted((f.tags or {}).items()):
            for item in items if isinstance(items, list) else [items]:
                if key == "covr":
                    yield key, picture(item.imageformat, "", bytes(item))
                elif isinstance(item, mp4.MP4FreeForm):
                    yield key, bytes(item).decode("utf-8", "replace")
                elif isinstance(item, tuple):
                    yield key, "/".join(str(n) for n in item)
                else:
                    yield key, item
    yield "!length", "%.1f" % f.info.length


def dump(paths):
    out = []
    for path in paths:
        try:
            for key, value in values(path):
                out.append("%s\t%s\t%s" % (path, esc(key), esc(value)))
        except Exception as e:  # noqa: BLE001 - reported to the test
            out.append("%s\t!error\t%s" % (path, esc(e)))
    sys.stdout.write("".join(line + "\n" for line in out))


def pairs(args):
    for arg in args:
        key, _, value = arg.partition("=")
        yield key, value


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def tag_id3(path, version, padding, args):
    v1 = "v1" in args
    args = [a for a in args if a != "v1"]
    if path.lower().endswith((".wav", ".wave")):
        f = wave.WAVE(path)
        if f.tags is None:
            f.add_tags()
        tags = f.tags
    else:
        try:
            tags = id3.ID3(path)
        except id3.ID3NoHeaderError:
            tags = id3.ID3()
    tags.clear()
    for key, value in pairs(args):
        if key.startswith("TXXX:"):
            tags.add(id3.TXXX(encoding=3, desc=key[5:], text=[value]))
        elif key == "COMM":
            tags.add(id3.COMM(encoding=3, lang="eng", desc="", text=[value]))
        elif key.startswith("APIC:"):
            tags.add(id3.APIC(encoding=3, mime="image/png", type=int(key[5:]),
                              desc="cover %s" % key[5:], data=read_file(value)))
        elif key in tags:
            tags[key].text.append(value)
        else:
            tags.add(id3.Frames[key](encoding=3, text=[value]))
    if int(version) == 3:
        tags.update_to_v23()
    options = dict(v2_version=int(version), padding=lambda info: int(padding))
    if path.lower().endswith((".wav", ".wave")):
        f.save(**options)
    else:
        tags.save(path, v1=2 if v1 else 0, **options)


def tag_vorbis(path, args):
    f = mutagen.File(path)
    if f.tags is None:
        f.add_tags()
    for key, value in pairs(args):
        if key.startswith("PICTURE:"):
            p = flac.Picture()
            p.type, p.mime, p.desc, p.data = int(key[8:]), "image/png", "cover", read_file(value)
            if isinstance(f, flac.FLAC):
                f.add_picture(p)
            else:
                f.tags.append(("METADATA_BLOCK_PICTURE",
                               base64.b64encode(p.write()).decode("ascii")))
        else:
            f.tags.append((key, value))
    f.save()


def tag_mp4(path, args):
    f = mp4.MP4(path)
    if f.tags is None:
        f.add_tags()
    items = {}
    for key, value in pairs(args):
        if key == "covr":
            item = mp4.MP4Cover(read_file(value), imageformat=mp4.MP4Cover.FORMAT_PNG)
        elif key.startswith("----"):
            item = mp4.MP4FreeForm(value.encode("utf-8"))
        elif key == "trkn":
            number, _, total = value.partition("/")
            item = (int(number), int(total or 0))
        else:
            item = value
        items.setdefault(key, []).append(item)
    for key, value in items.items():
        f.tags[key] = value
    f.save()


def main(argv):
    command, rest = argv[1], argv[2:]
    if command == "dump":
        dump(rest)
    elif command == "id3":
        tag_id3(rest[0], rest[1], rest[2], rest[3:])
    elif command == "vorbis":
        tag_vorbis(rest[0], rest[1:])
    elif command == "mp4":
        tag_mp4(rest[0], rest[1:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
