#pragma once

// The seed text that --seed loads, as --help describes it.
inline constexpr const char* kSeedFormat =
    "Seed file (--seed FILE): one track a line; blank lines and lines starting with '#'\n"
    "are skipped. A line is TAB-separated NAME=VALUE fields, all optional:\n"
    "  title= artist= album= genre=   UTF-8 text (artist and title are matched loosely)\n"
    "  year= track= seconds=          decimal numbers\n"
    "  coregenres= reach=             core-genre mask and packed popularity bytes\n"
    "  zynt=                          8-4-4-4-12 hexadecimal; a new ZYNT is made when absent\n"
    "  sha= audio=                    file and audio SHA-1 digests, 40 hexadecimal digits\n"
    "  print=                         base64 of the 565-byte fingerprint (kestrune's \"print:\")\n"
    "  data=                          base64 analysis record (kestrune's \"data:\") or 35\n"
    "                                 comma-separated values\n"
    "  final=0|1                      whether the analysis is final (default 1)\n"
    "Example:\n"
    "  title=Blue Hour\tartist=The "
    "Fens\tseconds=241\tsha=3f786850e387550fdab836ed7e6dc881de23001b\n";
