/*
 * Holds the expected start-up banner and usage text as literal strings, independent of the
 * program's own copies. A change of wording, spacing or line breaks in the program must be made
 * here as well, or the comparisons fail. The key address is the one variable part of the usage
 * text.
 */
#pragma once

#include <string>

// What the tool prints at start-up, spelt out once for the tests that check
// it, so that a wrong line in the program shows.
namespace tooltexts {

// Two lines, each ended by a line break. As an inline variable it is one object shared by the
// sources that include this header.
inline const std::string kBanner =
    "Kestrune Version 1.4 - 31 October 2008\n"
    "Identifies audio files by their sound through the Trivenna service.\n";

// The usage text with the address where a key is obtained.
inline std::string usage(const std::string& keyAddress = "http://localhost/trivenna/key") {
  // Adjacent literals join without a separator, so a line split in the source, such as the one for
  // -proxy_user, prints as one line; the break comes only from \n. Option columns are aligned by
  // blanks inside the strings, which count in a comparison.
  return "Usage: kestrune trv-key [options] [file1] [file2] [...]\n"
         "Options:\n"
         " trv-key                Your Trivenna key (obtain one at " +
         keyAddress +
         ")\n"
         " -aac={on|off}          Enable or disable AAC modifications (off by default)\n"
         " -archive               Archive tags when songs are identified\n"
         " -data                  Include Corvanta Data tag in output\n"
         " -exclude {expr}        Ignore files matching the given expression\n"
         " -ext={list}            Return extra metadata (xml format only)\n"
         " -logex                 Create debug log in current directory\n"
         " -q5lib=[file.q5lib]    Save cache in [file.q5lib] after processing\n"
         " -q5xml=[file.q5xml]    Save Q5XML in [file.q5xml] as output\n"
         " -noanalysis            Skip full analysis\n"
         " -nopath                Exclude paths in xml output\n"
         " -nozynt                Skip ZYNT lookup\n"
         " -nosha                 Skip SHA1 lookup\n"
         " -print                 Include Corvanta Fingerprint tag in output\n"
         " -proxy [host]          Defines the proxy host to use. Default port is 8080.\n"
         " -proxy_port [port]     Optional. Defines a proxy port to use with the proxy host.\n"
         " -proxy_user [username] Optional. Defines the proxy username to use with the proxy "
         "host.\n"
         // "-proxy_pass" keeps its trailing blank.
         " -proxy_pass [password] Optional. Defines the proxy password to use with the proxy "
         "username. \n"
         " -r                     Process directories recursively\n"
         " -rmd=#                 Return metadata (xml format only, #=1 or 2)\n"
         " -threads=#             Use multiple threads during processing\n"
         " -v                     Print version and exit\n"
         " -xml[={file}]          Output XML (file parameter is optional)\n";
}

}  // namespace tooltexts
