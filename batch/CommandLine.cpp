/*
 * Turns the argument words into a list of steps and writes the help text, both from one table of
 * options. The parser walks the words from left to right, finds the row of each step, takes as
 * many arguments as its usage text shows, and has them read and range-checked into a Step.
 * Anything malformed throws UsageError, so a bad word late in the line stops the run before its
 * first step. Whether a step can be done shows only when Session runs it. A new command needs a
 * table row and a case in both ReadArguments and Session::Run.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "CharacterHex.h"
#include "Dither.h"
#include "Matching.h"
#include "ThreadPool.h"
#include "Tone.h"

namespace {

// The names of the dither kinds, views and export formats, as the help text reads them.
std::string D(DitherKind kind) { return std::string(kDitherNames[kind]); }
std::string V(View view) { return std::string(kViewNames[view]); }
std::string E(ExportFormat format) { return std::string(kExportNames[format]); }

// One row of the step table. The usage text does two jobs: the help prints it, and
// ParseCommandLine works out from its spaces how many words the step takes, so rewording it can
// change how the step is parsed. --process-each alone is read without that count.
struct Option {
  Option(std::string name_, Command command_, std::string usage_, std::string help_, std::string needs_ = {})
      : name(std::move(name_)),
        command(command_),
        usage(std::move(usage_)),
        help(std::move(help_)),
        needs(std::move(needs_)) {}

  std::string name;
  Command command;
  std::string usage;  // the arguments as the help shows them, "" for none
  std::string help;   // lines joined by '\n', each indented under the first
  std::string needs;  // the arguments as a message about a missing one names them; usage when empty

  const std::string& Needs() const { return needs.empty() ? usage : needs; }
};

// Every step, in the order the help lists them.
const std::vector<Option>& Options() {
  // Built on the first call and kept until the program ends, so the pointers that the parser and
  // Suggestion take into it stay valid.
  static const std::vector<Option> options = {
      {"--open", Command::Open, "PICTURE",
       "\"Open Image\" (JPEG, BMP, PNG, or a GIF's first frame; - reads standard\ninput; scroll back to 0,0 or, in "
       "Fill, the middle; new preview)"},
      {"--scroll", Command::Scroll, "H,V", "move the scroll bars to H, then V (each 0 or negative, in range)"},
      {"--dither", Command::Dither, "KIND",
       D(DitherKind::None) + " or " + D(DitherKind::Ordered4) + " (the two radio buttons), " + D(DitherKind::Ordered8) +
           ", " + D(DitherKind::FloydSteinberg) + "\nor " + D(DitherKind::Atkinson) +
           " (the Picture menu); the preview is quantized again",
       kDitherNames.Alternatives()},
      {"--dither-strength", Command::DitherStrength, "P",
       "0..100 (%) of " + D(DitherKind::Ordered8) + ", " + D(DitherKind::FloydSteinberg) + " and " +
           D(DitherKind::Atkinson) + " (start: 100)"},
      {"--additive", Command::Additive, "on|off", "the \"Additive Dither\" box (quantizes again in Ordered mode)"},
      {"--grid", Command::Grid, "on|off", "the \"Grid\" box (cell borders drawn over the preview)"},
      {"--threshold", Command::Threshold, "N", "type N into \"Diff threshold\""},
      {"--frame", Command::Frame, kFrameNames.Alternatives(),
       "\"Actual size\", \"Fit\" or \"Fill\" of the Picture menu (framed again;\nFill starts from the middle)"},
      {"--brightness", Command::Brightness, "B", "tone: -100..100, 0 leaves the picture as it is"},
      {"--contrast", Command::Contrast, "C", "tone: -100..100, 0 leaves it"},
      {"--gamma", Command::Gamma, "G", "tone: 0.2..5, 1 leaves it; above 1 lightens the middle greys"},
      {"--auto-levels", Command::AutoLevels, "", "tone: stretch the luma between its 0.5 % and 99.5 % points"},
      {"--new", Command::New, "", "\"New codebook\""},
      {"--append", Command::Append, "", "\"Append to codebook\""},
      {"--clear", Command::Clear, "", "\"Clear codebook\""},
      {"--add-cell", Command::AddCell, "X,Y", "click the preview at X,Y (0..319, 0..199)"},
      {"--slot", Command::Slot, "N", "click slot N (0..255) of the codebook view"},
      {"--screen", Command::Screen, "N", "set the screen number to N (0..63), which repaints that screen"},
      {"--process", Command::Process, "", "\"Process\" into the current screen"},
      {"--process-each", Command::ProcessEach, "PICTURE...",
       "\"Open Pictures as Screens\": each PICTURE (every frame of an animated GIF,\nup to 64) opened into the next "
       "screen from the current one and processed;\nthe arguments run to the next one that begins with --",
       "PICTURE"},
      {"--reopen", Command::Reopen, "",
       "\"Show Source\": the current screen's picture opened again with the options\nit was processed with, "
       "scrolled where it was"},
      {"--hover", Command::Hover, "X,Y", "point at the preview at X,Y: the result boxes that cell"},
      {"--place-slot", Command::PlaceSlot, "X,Y", "the slot chosen in the codebook into the screen's cell at X,Y"},
      {"--load-codebook", Command::LoadCodebook, "FILE", "\"Open Codebook\""},
      {"--save-codebook", Command::SaveCodebook, "FILE", "\"Save Codebook\", to FILE exactly as given"},
      {"--save-screen", Command::SaveScreen, "FILE",
       "\"Save 1k Screen data\" of the current screen, to FILE exactly as given"},
      {"--save-view", Command::SaveView, "VIEW FILE",
       "a PNG of " + V(View::Source) + ", " + V(View::Preview) + ", " + V(View::Result) + " or " + V(View::Codebook) +
           " as the window shows it,\nor " + V(View::Error) +
           ": the result tinted by each cell's SAD, with its legend, or " + V(View::SeenError) +
           ":\nthe result tinted by each pixel's seen difference (|delta L*| after the blur)"},
      {"--stats", Command::Stats, "",
       "for the current screen: slots used, slots not empty, SAD of the\nresult against the preview (sum and mean), "
       "cells matched exactly"},
      {"--lock", Command::Lock, "A[-B]", "keep slot A (or slots A to B) as they are when optimising"},
      {"--unlock", Command::Unlock, "A[-B]", "no longer keep slot A (or slots A to B)"},
      {"--swap-slots", Command::SwapSlots, "A,B", "slots A and B trade places; every screen is renumbered to match"},
      {"--move-slot", Command::MoveSlot, "A,B", "slot A moves to B, the slots between shift one place; screens follow"},
      {"--merge-slots", Command::MergeSlots, "A,B", "cells naming slot B name A instead, and B is emptied"},
      {"--compact", Command::Compact, "",
       "removes the slots no screen holding work names (locked ones stay),\nthe rest moving down in order; screens "
       "follow"},
      {"--sort-slots", Command::SortSlots, "", "the slots most used by the screens holding work first; screens follow"},
      {"--set-character", Command::SetCharacter, "N HEX",
       "slot N's 8 packed bytes as in the character set file, as 16 hex\ndigits (top row first, leftmost level in "
       "bits 7-6)"},
      {"--optimise", Command::Optimise, "N",
       "fit a codebook of at most N (1..256) slots to every processed\nscreen, then map them all again"},
      {"--match", Command::Match, kMatchingNames.Alternatives(),
       "Codebook > Match by: " + std::string(kMatchingNames[Matching::Sad]) +
           " (the least difference from the preview, at start)\nor " + std::string(kMatchingNames[Matching::Seen]) +
           " (as a viewer sees the picture itself), for --process and\n--optimise"},
      {"--best", Command::Best, "",
       "Codebook > Best Picture: match as seen, --process, then fit every\nprocessed screen as seen to all 256 slots"},
      {"--report", Command::Report, "FILE", "the quality report over every processed screen, as JSON"},
      {"--save-project", Command::SaveProject, "FILE", "\"Save Project\": the whole work in one file"},
      {"--open-project", Command::OpenProject, "FILE",
       "\"Open Project\": the work as it was saved (a picture that is gone\nis left out, with a warning)"},
      {"--load-screen", Command::LoadScreen, "FILE",
       "\"Open Screen Data\": a 1000-byte screen file into the current screen"},
      {"--export", Command::Export, "FORMAT FILE",
       "the character set and each screen holding work as " + E(ExportFormat::C) + " (a C header),\n" +
           E(ExportFormat::Asm) + " (assembler source), " + E(ExportFormat::Bin) + " (one binary), " +
           E(ExportFormat::Png) + " (the character\nsheet in FILE, screen N in FILE-screenN.png) or " +
           E(ExportFormat::Gif) + " (the screens\nalone, one frame each, looping)"},
      {"--frame-delay", Command::FrameDelay, "MS",
       "how long each frame of a " + E(ExportFormat::Gif) + " export shows, 10.." +
           std::to_string(kMaxFrameDelayMs) + " ms (start: " + std::to_string(kDefaultFrameDelayMs) + ")"},
      {"--undo", Command::Undo, "",
       "Edit > Undo: the last step that changed the codebook, a screen or the\nlocks goes back (--new, --append, "
       "--clear, --add-cell, --place-slot,\n--process, --optimise, --lock, --unlock, the slot steps,\n"
       "--load-codebook, --load-screen); --open-project starts a new history"},
      {"--redo", Command::Redo, "", "Edit > Redo: the step last undone is done again"},
  };
  return options;
}

constexpr std::size_t kHelpColumn = 28;  // where the help of a step starts

// "  --name USAGE", padded to the help column (or a line of its own when longer), then the help.
std::string HelpLines(const std::string& left, const std::string& help) {
  // With its two leading spaces a step may be 24 characters long and still have its help beside
  // it. --open PICTURE makes a line of 16 and gets 12 spaces; --process-each PICTURE... makes 27,
  // and 27 + 2 is over 28, so its help starts on the next line.
  std::string out = "  " + left;
  // At least two spaces before the help, which is how the completion tells the two apart.
  out += out.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - out.size(), ' ') : "\n" + std::string(kHelpColumn, ' ');
  for (const char c : help) out += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
  return out + "\n";
}

}  // namespace

// Lists the steps from the table the parser uses, so a row added there shows here too. The options
// after them are written by hand, because ParseCommandLine reads those itself and they have no
// row.
std::string HelpText() {
  std::string text =
      "Usage: vorn-batch STEP... [--verbose] [--threads N]\n"
      "Runs the commands of the window without a window, left to right, on one workspace.\n"
      "Starts as the window does: Ordered dither, additive on, threshold 8, screen 0.\n"
      "\n";
  for (const Option& option : Options())
    text += HelpLines(option.name + (option.usage.empty() ? "" : " " + option.usage), option.help);
  text += "\n";
  text += HelpLines("--verbose", "one line per step with its time, on standard error");
  text += HelpLines("--threads N",
                    "how many threads --optimise uses, 1..64 (start: VORN_THREADS, else\nevery core); the codebook is "
                    "the same for any count");
  text += HelpLines("-h, --help", "this text");
  text += HelpLines("--version", "the version");
  text +=
      "\n"
      "--new, --append, --add-cell and --process need a picture; --save-screen, --hover,\n"
      "--place-slot, --stats, --optimise, --report and --save-view error need a --process before\n"
      "them. Exit status: 0 done, 1 a step failed (no later step ran), 2 the command line is wrong\n"
      "(nothing ran). A save to - writes to standard output, after what earlier steps printed.\n";
  return text;
}

namespace {

// Accepts decimal digits with an optional minus in front and nothing else: from_chars skips no
// spaces and takes no plus sign, and comparing stop with end refuses trailing text such as 5x. A
// number too large for 64 bits also gives nothing, so it is reported as not a whole number.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

// Puts the step as typed in front of the reason, as in --slot x: 'x' is not a whole number. As it
// never returns, Choice and OneOf can end with it and NumberIn can use its optional after the
// check.
[[noreturn]] void Refuse(const Step& step, const std::string& reason) { throw UsageError(step.shown + ": " + reason); }

// range: how the allowed values read in a message; "low..high" when empty.
int NumberIn(const Step& step, const std::string& text, std::int64_t low, std::int64_t high,
             const std::string& range = "") {
  const auto value = ParseInteger(text);
  if (!value) Refuse(step, "'" + text + "' is not a whole number");
  // The comparison is made in 64 bits, before the value is narrowed. 4294967296 is therefore
  // refused, where a cast made first could wrap it to 0 and let it through. Both bounds must fit
  // an int for the cast below to keep the value.
  if (*value < low || *value > high)
    Refuse(step,
           text + " is out of range " + (range.empty() ? std::to_string(low) + ".." + std::to_string(high) : range));
  return static_cast<int>(*value);
}

// "A,B" into two numbers, each within its range.
void PairIn(Step& step, const std::string& text, std::int64_t lowA, std::int64_t highA, std::int64_t lowB,
            std::int64_t highB, const std::string& range = "") {
  // Splits at the first comma only. With 1,2,3 the second part is 2,3, which NumberIn refuses, and
  // a side left empty is refused in the same way.
  const auto comma = text.find(',');
  if (comma == std::string::npos) Refuse(step, "'" + text + "' is not two numbers joined by a comma");
  step.a = NumberIn(step, text.substr(0, comma), lowA, highA, range);
  step.b = NumberIn(step, text.substr(comma + 1), lowB, highB, range);
}

int Choice(const Step& step, const std::string& text, const char* off, const char* on) {
  if (text == off) return 0;
  if (text == on) return 1;
  Refuse(step, "'" + text + "' is neither " + off + " nor " + on);
}

// The value text names; the message lists the names as "a, b or c".
template <typename Enum, std::size_t N>
Enum OneOf(const Step& step, const std::string& text, const NameTable<Enum, N>& names) {
  if (const auto value = names.Find(text)) return *value;
  Refuse(step, "'" + text + "' is not " + names.Listed());
}

double RealIn(const Step& step, const std::string& text, double low, double high, const std::string& range) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads inf and nan as numbers. The finite test has to refuse them here, because
  // a NaN is neither below low nor above high and would pass the range check that follows.
  if (error != std::errc() || stop != end || text.empty() || !std::isfinite(value))
    Refuse(step, "'" + text + "' is not a number");
  if (value < low || value > high) Refuse(step, text + " is out of range " + range);
  return value;
}

// Fills the fields its command uses and leaves the others at their defaults. args must already
// hold the number of words the usage shows, as args[1] is read without a check. The switch has no
// default, which lets a compiler warn about a new Command without a case.
void ReadArguments(Step& step, const std::vector<std::string>& args) {
  switch (step.command) {
    case Command::Open:
    case Command::LoadCodebook:
    case Command::SaveCodebook:
    case Command::SaveScreen:
    case Command::Report:
    case Command::SaveProject:
    case Command::OpenProject:
    case Command::LoadScreen: step.path = args[0]; break;
    case Command::Optimise: step.a = NumberIn(step, args[0], 1, kSlots); break;
    case Command::Match: step.a = static_cast<int>(OneOf(step, args[0], kMatchingNames)); break;
    case Command::FrameDelay: step.a = NumberIn(step, args[0], 10, kMaxFrameDelayMs); break;
    case Command::Lock:
    case Command::Unlock: {
      // With 3-7 the dash is at 1, giving slots 3 and 7. Without a dash substr takes the whole
      // text and b becomes a, so a lone 5 is the range 5 to 5. A leading or trailing dash leaves
      // one side empty, which NumberIn refuses.
      const auto dash = args[0].find('-');
      step.a = NumberIn(step, args[0].substr(0, dash), 0, kLastSlot);
      step.b = dash == std::string::npos ? step.a : NumberIn(step, args[0].substr(dash + 1), 0, kLastSlot);
      if (step.b < step.a) Refuse(step, "'" + args[0] + "' runs backwards");
      break;
    }
    case Command::Export: {
      step.format = OneOf(step, args[0], kExportNames);
      step.path = args[1];
      break;
    }
    // The upper bound of 0 makes 8,0 fail while parsing. How far the scroll bars really go is not
    // known yet, so only the sign and the 32-bit size are checked.
    case Command::Scroll: PairIn(step, args[0], INT32_MIN, 0, INT32_MIN, 0, "(0 or negative)"); break;
    case Command::Dither:  // in the order of DitherKind
      step.a = static_cast<int>(OneOf(step, args[0], kDitherNames));
      break;
    case Command::DitherStrength: step.a = NumberIn(step, args[0], 0, kFullStrength); break;
    case Command::Frame: step.a = static_cast<int>(OneOf(step, args[0], kFrameNames)); break;
    case Command::Brightness:
    case Command::Contrast: step.a = NumberIn(step, args[0], -kToneLimit, kToneLimit); break;
    case Command::Gamma: step.real = RealIn(step, args[0], kMinGamma, kMaxGamma, "0.2..5"); break;
    case Command::Additive:
    case Command::Grid: step.a = Choice(step, args[0], "off", "on"); break;
    case Command::Threshold:
      // Called for its check alone. The number is dropped and the text goes on as typed, since
      // SetThresholdText takes text.
      NumberIn(step, args[0], INT32_MIN, INT32_MAX, "(a signed 32-bit number)");
      step.text = args[0];
      break;
    case Command::AddCell:
    case Command::Hover:
    case Command::PlaceSlot: PairIn(step, args[0], 0, kLastViewX, 0, kLastViewY); break;
    case Command::Slot: step.a = NumberIn(step, args[0], 0, kLastSlot); break;
    case Command::SwapSlots:
    case Command::MoveSlot: PairIn(step, args[0], 0, kLastSlot, 0, kLastSlot); break;
    case Command::MergeSlots:
      PairIn(step, args[0], 0, kLastSlot, 0, kLastSlot);
      // By the help text, merging points the cells of slot b at a and empties b, so equal numbers
      // would empty the very slot those cells name.
      if (step.a == step.b) Refuse(step, "a slot cannot be merged into itself");
      break;
    case Command::SetCharacter: {
      step.a = NumberIn(step, args[0], 0, kLastSlot);
      const auto cell = CellFromHex(args[1]);
      if (!cell) Refuse(step, "'" + args[1] + "' is not 16 hex digits");
      step.cell = *cell;
      break;
    }
    case Command::Screen: step.a = NumberIn(step, args[0], 0, kLastScreen); break;
    case Command::SaveView:
      step.view = OneOf(step, args[0], kViewNames);
      step.path = args[1];
      break;
    // These steps have no arguments to read. ProcessEach is listed to complete the switch: the
    // parser collects its paths itself and does not call this function for it.
    case Command::New:
    case Command::Append:
    case Command::Clear:
    case Command::Process:
    case Command::AutoLevels:
    case Command::Compact:
    case Command::SortSlots:
    case Command::Undo:
    case Command::Redo:
    case Command::ProcessEach:
    case Command::Reopen:
    case Command::Best:
    case Command::Stats: break;
  }
}

// Insertions, deletions and substitutions that turn a into b, each costing one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the distance table is enough. After pass i, row[j] is the cost of turning the first
  // i characters of a into the first j of b; before the first pass that is j insertions. From
  // --scren to --screen the result is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous pass's value at j - 1, which row has lost by the time column j is worked
    // out.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three choices are dropping a[i - 1], adding b[j - 1], and keeping or replacing one
      // character, which is free when the two match. above was saved first because this line
      // overwrites it and the next column needs it as its diagonal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " (did you mean --step?)" for the step nearest a misspelt word, when it is near enough to
// be a slip of the fingers (two edits at most); else nothing.
std::string Suggestion(const std::string& word) {
  constexpr std::size_t kMostEdits = 2;
  const std::string* nearest = nullptr;
  // Starting at 3 makes the strict comparison below accept distances of 2 or less. On a tie the
  // step listed first stays, as an equal distance is not smaller. --undp is one edit from --undo
  // and gets that suggestion.
  std::size_t best = kMostEdits + 1;
  for (const Option& option : Options())
    if (const std::size_t distance = EditDistance(word, option.name); distance < best) {
      best = distance;
      nearest = &option.name;
    }
  return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}

}  // namespace

// Each argument taken moves i on, so the loop resumes at a word that should be an option; a
// surplus word, as x in --new x, is then refused as unexpected. --help and --version do not end
// the pass, so a malformed word after them still throws.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--help" || word == "-h") {
      line.help = true;
      continue;
    }
    if (word == "--version") {
      line.version = true;
      continue;
    }
    if (word == "--verbose") {
      line.verbose = true;
      continue;
    }
    if (word == "--threads") {
      // rfind with a start of 0 can match only at the front, so this tests whether the next word
      // begins with --, which makes it an option and not a value.
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) throw UsageError(word + " needs N");
      // --threads is no step; this Step only lends NumberIn the typed words for its message. Given
      // twice, the last count stands.
      Step shown;
      shown.shown = word + " " + arguments[++i];
      line.threads = NumberIn(shown, arguments[i], 1, kMaxThreads);
      continue;
    }
    const Option* option = nullptr;
    for (const Option& candidate : Options())
      if (word == candidate.name) option = &candidate;
    if (!option) {
      if (word.rfind("-", 0) == 0) throw UsageError("unknown option '" + word + "'" + Suggestion(word));
      throw UsageError("unexpected argument '" + word + "' (every step starts with --)");
    }
    const std::string& usage = option->usage;
    // --undo has no usage and gives 0, --slot N gives 1 and --set-character N HEX gives 2.
    const std::size_t count = usage.empty() ? 0 : (usage.find(' ') == std::string::npos ? 1 : 2);
    Step step;
    step.command = option->command;
    step.shown = word;
    // Takes every word up to the next one beginning with --, or to the end of the line, so a path
    // here cannot begin with two dashes. The step is added without ReadArguments, as its paths
    // need no further reading.
    if (step.command == Command::ProcessEach) {
      while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
        step.paths.push_back(arguments[++i]);
        step.shown += " " + step.paths.back();
      }
      if (step.paths.empty()) throw UsageError(word + " needs " + option->Needs());
      line.steps.push_back(step);
      continue;
    }
    std::vector<std::string> args;
    for (std::size_t k = 0; k < count; ++k) {
      // An option word where an argument belongs means the argument was left out.
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0)
        throw UsageError(word + " needs " + option->Needs());
      // shown grows before ReadArguments runs, so its messages repeat the whole step. A single
      // dash does not end the arguments, which lets -8,-16 through for --scroll and a lone - for a
      // file.
      args.push_back(arguments[++i]);
      step.shown += " " + args.back();
    }
    ReadArguments(step, args);
    line.steps.push_back(step);
  }
  // --verbose or --threads alone is refused, as there would be nothing to run.
  if (line.steps.empty() && !line.help && !line.version) throw UsageError("no steps given");
  return line;
}
