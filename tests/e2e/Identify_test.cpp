/*
 * Runs the kestrune program as a user would and compares its exit status, standard output, error
 * text and written files with what is expected. Most tests make songs with tone, start a
 * StandInService and call identify; tests of argument errors or of a service that is down call
 * kestrune without one. A cache written by one run is read by the next under the same relative
 * name. Where no analysis may take place, the program is run from recordingInstall and calls()
 * must name no existing file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/ToolTexts.h"

namespace {

using namespace e2e;

const std::string& bannerText() { return tooltexts::kBanner; }
const std::string& usageText() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::string text = tooltexts::usage();
  return text;
}

// The % marks the place of the song count: rootTag(2) gives songs="2".
const std::string kRootTag = "<kestrune songs=\"%\" xmlns:vlm=\"http://localhost/kestrune/vlm\">\n";
std::string rootTag(int songs) {
  std::string tag = kRootTag;
  tag.replace(tag.find('%'), 1, std::to_string(songs));
  return tag;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line ends, and a final one adds no empty line: "a\nb\n" gives two lines.
  // Whether the text ended with a line end has to be checked on the text itself.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using IdentifyTest = ToolTest;

TEST_F(IdentifyTest, VersionUsageAndReportedErrors) {
  RunResult version = kestrune({"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.4\n");

  RunResult usage = kestrune({kDemoKey});
  EXPECT_EQ(usage.status, 0);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the text.
  EXPECT_EQ(usage.out.rfind("Kestrune Version 1.4 - 31 October 2008\n", 0), 0u);
  EXPECT_EQ(countOf(usage.out, "\n"), 2 + 25);

  // The file exists but holds no cache, which is an error. A cache that does not exist yet is
  // none, as the first runs of other tests show.
  std::ofstream(temp.path() / "broken.q5lib") << "not a cache";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The file x.wav is never made. As the error text is compared whole, each of these errors must
  // end the run before the missing file is reported.
  const std::vector<Case> cases = {
      {{kDemoKey, "-bogus", "x.wav"}, "Unknown option: -bogus\n"},
      {{kDemoKey, "-exclude"}, "Missing option to -exclude\n"},
      {{kDemoKey, "-nozynt", "-rmd=1", "x.wav"},
       "Incompatible arguments: returning metadata requires ZYNTs.\n"},
      {{kDemoKey, "-q5lib=broken.q5lib"}, "Unable to read cache file: broken.q5lib\n"},
      {{kDemoKey, "-xml=no/such/folder/out.xml", "x.wav"},
       "Error writing to no/such/folder/out.xml\n"},
  };
  for (const Case& c : cases) {
    RunResult r = kestrune(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
  }

  for (const char* component : {"dareroz", "ZEDOvaVeveze"}) {
    const fs::path partial = temp.path() / (std::string("without-") + component);
    std::vector<std::string> with{"kestrune", "dareroz", "ZEDOvaVeveze"};
    // Removes the name by value, so each pass lacks exactly one of the two components.
    std::erase(with, component);
    makeInstallFolder(partial, with);
    RunResult r = kestrune({kDemoKey, "x.wav"}, partial / "kestrune");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("Missing required component: ") + component + "\n");
  }
}

// All four runs use the same service, so what the first one submits is known to the later ones.
// The later runs name no cache, so their answers cannot come from first.q5lib.
TEST_F(IdentifyTest, UnknownFileSubmittedThenIdentifiedByDigestAndFingerprint) {
  StandInService service;
  const fs::path original = tone("original.wav", 330);
  RunResult first = identify(service, {"-xml", "-q5lib=first.q5lib", original.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  // Fingerprinted, analysed and submitted: the submission's reply names the
  // new track.
  const std::string head =
      "<kestrune songs=\"1\" xmlns:vlm=\"http://localhost/kestrune/vlm\">\n"
      "  <track file=\"" +
      original.string() + "\" zynt=\"";
  // Fatal on failure, because the next lines cut the ZYNT out at the position where this head
  // ends.
  ASSERT_EQ(first.out.rfind(head, 0), 0u) << first.out;
  // A ZYNT has 36 characters: 32 hexadecimal digits and 4 hyphens.
  const std::string zynt = first.out.substr(head.size(), 36);
  EXPECT_EQ(first.out.substr(head.size() + 36), "\"></track>\n</kestrune>\n");

  // New libraries: the submitted file is known by its digest now, and the
  // same audio in other bytes by its fingerprint.
  RunResult second = identify(service, {"-nopath", original.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  // The line end in front of the name shows that -nopath printed the bare file name with no folder
  // before it.
  EXPECT_NE(second.out.find("\noriginal.wav\n zynt: " + zynt + "\n"), std::string::npos)
      << second.out;
  // Padding of 64 inserts a chunk of 72 bytes before the samples and leaves the samples alone.
  const fs::path copy = tone("copy.wav", 330, 64);
  // Guards the step that follows: with equal digests the third run would pass without its
  // fingerprint being used.
  ASSERT_NE(fileSha1(copy), fileSha1(original));
  RunResult third = identify(service, {"-nopath", copy.string()});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.out.find("\ncopy.wav\n zynt: " + zynt + "\n"), std::string::npos) << third.out;

  // A different recording stays unknown.
  const fs::path other = tone("other.wav", 1200);
  RunResult fourth = identify(service, {"-xml", "-noanalysis", other.string()});
  // With -noanalysis the unknown song ends in a status, where the first run, which analysed its
  // song, got a new ZYNT.
  EXPECT_NE(fourth.out.find("status=\"unavailable\""), std::string::npos) << fourth.out;
}

TEST_F(IdentifyTest, KnownDigestAndTrackMetadata) {
  const fs::path known = tone("known.wav", 440);
  const std::string zynt = "00112233-4455-6677-8899-aabbccddeeff";
  {
    // The block closes the stream, so the seed is complete before the service is given its path.
    std::ofstream seed(temp.path() / "seed.txt");
    seed << "title=Blue Hour\tartist=The Fens\tseconds=12\tzynt=" << zynt
         << "\tsha=" << fileSha1(known) << "\tdata=";
    // Writes 35 numbers, 200 to 234.
    for (int i = 0; i < 35; ++i) seed << (i ? "," : "") << 200 + i;
    seed << "\n";
  }
  StandInService service({"--seed", (temp.path() / "seed.txt").string()});
  // Known with its analysis: the analyser is never asked.
  RunResult r =
      runProgram((recordingInstall() / "kestrune").string(),
                 {kDemoKey, "-host", service.host(), "-nopath", known.string()}, temp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(calls())) << readText(calls());
  EXPECT_NE(r.out.find("\nknown.wav\n zynt: " + zynt + "\n"), std::string::npos) << r.out;

  RunResult xml = identify(service, {"-rmd=1", "-proxy", "127.0.0.1", "-proxy_port",
                                     std::to_string(service.port()), known.string()});
  ASSERT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.out.rfind("<kestrune songs=\"1\"", 0), 0u) << xml.out;  // no banner
  // The metadata starts on a new line inside the track element, indented by four spaces.
  EXPECT_NE(xml.out.find("zynt=\"" + zynt + "\">\n    <"), std::string::npos) << xml.out;
  EXPECT_NE(xml.out.find("  </track>\n</kestrune>\n"), std::string::npos) << xml.out;

  // -ext= alone: level 0 and the named extra fields, the reply's track body
  // trimmed into the element.
  RunResult extra =
      identify(service, {"-ext=coregenres,artistid", "-nopath", "-proxy", "127.0.0.1",
                         "-proxy_port", std::to_string(service.port()), known.string()});
  ASSERT_EQ(extra.status, 0) << extra.err;
  // The reply's own zynt element comes first in the body and repeats the value of the attribute.
  const std::string head = rootTag(1) + "  <track file=\"known.wav\" zynt=\"" + zynt +
                           "\">\n    <zynt>" + zynt + "</zynt>\n";
  EXPECT_EQ(extra.out.rfind(head, 0), 0u) << extra.out;
  // Only the first line of the body is indented by four spaces; later lines keep two, so the title
  // is looked for with two.
  EXPECT_NE(extra.out.find("\n  <title>Blue Hour</title>\n"), std::string::npos) << extra.out;
  EXPECT_NE(extra.out.find("\n  <coregenres>"), std::string::npos) << extra.out;
  // A field that was not asked for must be absent. The search cannot hit coregenres by mistake,
  // since it includes the opening bracket.
  EXPECT_EQ(extra.out.find("<genre>"), std::string::npos) << extra.out;
  // The last 35 characters are 12 for the end of artistid, 11 for the indented end of track and 12
  // for the end of the root, line ends included.
  EXPECT_EQ(extra.out.substr(extra.out.size() - 35), "</artistid>\n  </track>\n</kestrune>\n")
      << extra.out;
}

// The second run names no song, so both the song and its data have to come from lib.q5lib.
TEST_F(IdentifyTest, CacheReusedWithoutNewAnalysis) {
  StandInService service;
  const fs::path song = tone("song.wav", 550);
  RunResult first = identify(service, {"-q5lib=lib.q5lib", "-data", song.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_NE(first.out.find(" data: "), std::string::npos) << first.out;

  RunResult second =
      runProgram((recordingInstall() / "kestrune").string(),
                 {kDemoKey, "-host", service.host(), "-q5lib=lib.q5lib", "-data"}, temp.path());
  ASSERT_EQ(second.status, 0) << second.err;
  // If a call was recorded, its text is printed with the failure.
  EXPECT_FALSE(fs::exists(calls())) << readText(calls());
  EXPECT_NE(second.out.find(song.string() + "\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(" data: "), std::string::npos) << second.out;
}

// A cache that cannot be written is an error, not a quiet success.
TEST_F(IdentifyTest, UnwritableCacheIsReported) {
  StandInService service;
  const fs::path song = tone("song.wav", 550);
  RunResult run = identify(service, {"-q5lib=no/such/folder/lib.q5lib", song.string()});
  EXPECT_EQ(run.status, 1);
  // The results are still printed although saving fails, so the user does not lose them with the
  // cache.
  EXPECT_NE(run.out.find(song.string() + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "Error writing to no/such/folder/lib.q5lib\n");
}

TEST_F(IdentifyTest, FoldersAndPlaylists) {
  StandInService service;
  tone("a.wav", 300);
  tone("b.wav", 600);
  fs::create_directories(music / "inner");
  writeToneWav(music / "inner" / "c.wav", 900, 12);
  {
    std::ofstream list(music / "list.m3u");
    // The entries are relative to the folder of the list, not to the folder the program runs in.
    list << "#EXTM3U\na.wav\ninner/c.wav\n";
  }

  RunResult refused = identify(service, {music.string()});
  EXPECT_EQ(refused.status, 0);
  // A folder without -r is no failure: the run gives this hint, collects nothing and ends with
  // status 0.
  EXPECT_EQ(refused.err, "Pass -r to recursively add all songs in a folder\n");
  EXPECT_NE(refused.out.find("Songs to be scanned: 0\n"), std::string::npos);

  RunResult folder = identify(service, {"-r", "-xml=out.xml", music.string()});
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.out.find("Checking files to be processed...\n"), std::string::npos);
  // The three are a.wav, b.wav and inner/c.wav. The playlist lies in the folder as well, but a
  // walk does not add its entries.
  EXPECT_NE(folder.out.find("Songs to be scanned: 3\n"), std::string::npos) << folder.out;
  const std::string xml = readText(temp.path() / "out.xml");
  EXPECT_EQ(countOf(xml, "<track "), 3) << xml;
  EXPECT_EQ(xml.rfind("<kestrune songs=\"3\"", 0), 0u);

  RunResult playlist = identify(service, {(music / "list.m3u").string(), "missing.wav"});
  ASSERT_EQ(playlist.status, 0);
  EXPECT_EQ(playlist.err, "No such file: missing.wav\n");
  // The list gives a.wav and c.wav. The missing argument is reported and not counted, and it does
  // not change the exit status.
  EXPECT_NE(playlist.out.find("Songs to be scanned: 2\n"), std::string::npos) << playlist.out;
  EXPECT_NE(playlist.out.find((music / "a.wav").string() + "\n"), std::string::npos);
  EXPECT_NE(playlist.out.find((music / "inner" / "c.wav").string() + "\n"), std::string::npos);
}

// A lookup that cannot be made leaves the song pending and the status 0, and the finished analysis
// goes into the cache.
TEST_F(IdentifyTest, ServiceDownKeepsTheWork) {
  const fs::path song = tone("song.wav", 700);
  // Nothing listens on port 1.
  RunResult r =
      kestrune({kDemoKey, "-host", "127.0.0.1:1", "-xml", "-q5lib=lib.q5lib", song.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("status=\"pending\""), std::string::npos) << r.out;

  // No song is named and the service is still down, so data and fingerprint are printed from what
  // the first run saved.
  RunResult again =
      kestrune({kDemoKey, "-host", "127.0.0.1:1", "-q5lib=lib.q5lib", "-data", "-print"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(" data: "), std::string::npos) << again.out;
  EXPECT_NE(again.out.find(" print: "), std::string::npos) << again.out;
}

TEST_F(IdentifyTest, ExcludeAndQ5XmlExport) {
  StandInService service;
  const fs::path keep = tone("keep.wav", 480);
  // True for every song: nothing collected, no work, no results, no save.
  RunResult none = identify(service, {"-exclude", "1", "-q5lib=lib.q5lib", keep.string()});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("Songs to be scanned: 0\n"), std::string::npos) << none.out;
  EXPECT_EQ(none.out.find("keep.wav"), std::string::npos) << none.out;
  // The cache named on the command line must not be created when there is nothing to put in it.
  EXPECT_FALSE(fs::exists(temp.path() / "lib.q5lib"));

  // Only the songs the expression is true for are left out.
  const fs::path skip = tone("skip.wav", 960);
  // The title is matched against the word in the file name, and skip.wav is given first so that
  // leaving it out must not stop keep.wav.
  RunResult r = identify(service, {"-exclude", "title contains 'skip'", "-q5xml=out.q5xml",
                                   skip.string(), keep.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Songs to be scanned: 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("skip.wav"), std::string::npos) << r.out;
  // -q5xml= also prints the analysis.
  EXPECT_NE(r.out.find(keep.string() + "\n zynt: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n data: "), std::string::npos) << r.out;

  const std::string doc = readText(temp.path() / "out.q5xml");
  EXPECT_EQ(doc.rfind("<cache>\n", 0), 0u) << doc;
  EXPECT_EQ(countOf(doc, "<song>"), 1) << doc;
  EXPECT_NE(doc.find("<file>" + keep.string() + "</file>"), std::string::npos) << doc;
  EXPECT_NE(doc.find("    <data>"), std::string::npos);
  // The closing tag and its line end make 9 characters, so nothing may follow them.
  EXPECT_EQ(doc.substr(doc.size() - 9), "</cache>\n");

  RunResult bad = identify(service, {"-q5xml=no/such/folder/x.q5xml", keep.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "Error opening Q5XML file: no/such/folder/x.q5xml\n");
}

// What start-up prints before any file is looked at, byte for byte.
TEST_F(IdentifyTest, StartUpOutputByteForByte) {
  const std::string both = bannerText() + usageText();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Each row gives arguments, exit status, standard output and error text, and no service is
  // running. The rows come in groups that share a rule, and a new option belongs with the rows
  // whose banner or error behaviour it follows.
  const std::vector<Case> cases = {
      {{}, 0, both, ""},
      {{kDemoKey}, 0, both, ""},
      // -v anywhere in the first pass, before the banner.
      {{kDemoKey, "-xml", "-v", "x.wav"}, 0, "1.4\n", ""},
      // The values of -proxy and -host are taken, not read as -v; the first
      // pass reads the value of any other option.
      {{kDemoKey, "-proxy", "-v"}, 0, both, ""},
      {{kDemoKey, "-host", "-v"}, 0, both, ""},
      {{kDemoKey, "-exclude", "-v"}, 0, "1.4\n", ""},
      // -xml, -rmd= and -ext= suppress the banner; -xml= does not.
      {{kDemoKey, "-xml"}, 0, usageText(), ""},
      {{kDemoKey, "-rmd=1"}, 0, usageText(), ""},
      {{kDemoKey, "-ext=genre"}, 0, usageText(), ""},
      {{kDemoKey, "-xml=out.xml"}, 0, both, ""},
      // No errors: an unknown -aac= value, level 0 without ZYNTs, a last
      // option without its value, a key that looks like an option.
      {{kDemoKey, "-aac=maybe", "-nozynt", "-rmd=0", "-proxy_port"}, 0, usageText(), ""},
      {{"-not-an-option"}, 0, both, ""},
      {{kDemoKey, "-host"}, 0, both, ""},
      {{kDemoKey, "-", "x.wav"}, 1, bannerText(), "Unknown option: -\n"},
      {{kDemoKey, "x.wav", "-nosuch"}, 1, bannerText(), "Unknown option: -nosuch\n"},
      {{kDemoKey, "-exclude", "(( Year <", "x.wav"},
       1,
       bannerText(),
       "Invalid expression for -exclude: (( Year <\n"},
      {{kDemoKey, "-guess", "-rmd=2", "x.wav"},
       1,
       "",
       "Incompatible arguments: returning metadata requires ZYNTs.\n"},
      {{kDemoKey, "-qnd", "-xml=out.xml", "-rmd=1"},
       1,
       "",
       "Incompatible arguments: returning metadata requires ZYNTs.\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    // All rows fail on the same source lines, so the joined arguments tell which one it was.
    for (const std::string& a : c.args) label += a + " ";
    RunResult r = kestrune(c.args);
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST_F(IdentifyTest, XmlDocumentAloneOnStandardOutput) {
  StandInService service;
  tone("a.wav", 310);
  tone("b.wav", 620);
  // With -r and -xml nothing but the document reaches standard output.
  RunResult r = identify(service, {"-r", "-xml", "-print", "-threads=4", music.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  // One line for the start of the root, three for each of the two tracks and one for the end of
  // the root: 8 in all.
  ASSERT_EQ(lines.size(), 1u + 2 * 3 + 1) << r.out;
  EXPECT_EQ(lines.front() + "\n", rootTag(2));
  EXPECT_EQ(lines.back(), "</kestrune>");
  // linesOf drops line ends, so the last one is checked here on the text.
  EXPECT_EQ(r.out.back(), '\n');
  // Each step covers one track: its start tag, its print line and its end tag. With 8 lines, i
  // takes the values 1 and 4 and stops before the closing line.
  for (size_t i = 1; i + 1 < lines.size(); i += 3) {
    const std::string& start = lines[i];
    // Four threads are asked for, so the check accepts either song in either place and looks only
    // at the folder.
    EXPECT_EQ(start.rfind("  <track file=\"" + music.string() + "/", 0), 0u) << start;
    // Counted from the end of the line, 46 is 8 for the text compared here, 36 for the ZYNT and 2
    // for the closing quote and bracket. This finds the attribute whatever the length of the path.
    EXPECT_EQ(start.substr(start.size() - 46, 8), "\" zynt=\"") << start;
    EXPECT_EQ(start.substr(start.size() - 2), "\">") << start;
    EXPECT_EQ(lines[i + 1].rfind("  <print>", 0), 0u) << lines[i + 1];
    EXPECT_EQ(lines[i + 1].substr(lines[i + 1].size() - 8), "</print>");
    EXPECT_EQ(lines[i + 2], "  </track>");
  }

  // -xml= with nothing collected: the progress lines on standard output,
  // the root element alone in the file.
  RunResult empty = identify(service, {"-r", "-xml=empty.xml", (music / "nothing").string()});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out,
            bannerText() + "Checking files to be processed...\nSongs to be scanned: 0\n");
  // The missing folder is named on standard error, and the run still succeeds and writes its
  // document.
  EXPECT_EQ(empty.err, "No such file: " + (music / "nothing").string() + "\n");
  EXPECT_EQ(readText(temp.path() / "empty.xml"), rootTag(0) + "</kestrune>\n");
}

TEST_F(IdentifyTest, FailedAnalysisStatusAndRelativeArguments) {
  StandInService service;
  const fs::path song = tone("song.wav", 830);
  const fs::path other = tone("other.wav", 1250);
  // A folder beside music, so that ../music/song.wav leads to the song only if it is resolved from
  // where the program runs.
  const fs::path inner = temp.path() / "inner";
  fs::create_directories(inner);
  const fs::path program = recordingInstall() / "kestrune";
  // Both runs begin with these arguments, and each one copies them before adding its own.
  const std::vector<std::string> start{kDemoKey, "-host", service.host()};

  // The analyser fails: unanalyzable in XML, the path alone as text. A
  // relative argument is made absolute against the current folder.
  std::vector<std::string> args = start;
  args.insert(args.end(), {"-xml", "-nopath", "../music/song.wav"});
  RunResult xml = runProgram(program.string(), args, inner);
  ASSERT_EQ(xml.status, 0) << xml.err;
  // A failed analysis is a result of the song and not of the run: the status stays 0 and the track
  // element has no zynt attribute.
  EXPECT_EQ(xml.out, rootTag(1) + "  <track file=\"song.wav\" status=\"unanalyzable\"></track>\n" +
                         "</kestrune>\n");

  args = start;
  args.insert(args.end(), {"-data", "-print", "../music/song.wav", "../music/other.wav"});
  RunResult text = runProgram(program.string(), args, inner);
  ASSERT_EQ(text.status, 0) << text.err;
  // The paths are printed in full and without the ../ of the arguments. Although -data and -print
  // are given, no such lines follow, as there is no analysis to print.
  EXPECT_EQ(text.out, bannerText() + "Songs to be scanned: 2\n" + song.string() + "\n" +
                          other.string() + "\n");
}

}  // namespace
