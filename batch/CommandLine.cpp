#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "CharacterHex.h"
#include "Dither.h"
#include "ThreadPool.h"
#include "Tone.h"

const char kHelpText[] =
    "Usage: vorn-batch STEP... [--verbose] [--threads N]\n"
    "Runs the commands of the window without a window, left to right, on one workspace.\n"
    "Starts as the window does: Ordered dither, additive on, threshold 8, screen 0.\n"
    "\n"
    "  --open PICTURE            \"Open Image\" (JPEG, BMP, PNG, or a GIF's first frame; - reads standard\n"
    "                            input; scroll back to 0,0 or, in Fill, the middle; new preview)\n"
    "  --scroll H,V              move the scroll bars to H, then V (each 0 or negative, in range)\n"
    "  --dither KIND             none or ordered (the two radio buttons), ordered8, floyd-steinberg\n"
    "                            or atkinson (the Picture menu); the preview is quantized again\n"
    "  --dither-strength P       0..100 (%) of ordered8, floyd-steinberg and atkinson (start: 100)\n"
    "  --additive on|off         the \"Additive Dither\" box (quantizes again in Ordered mode)\n"
    "  --grid on|off             the \"Grid\" box (cell borders drawn over the preview)\n"
    "  --threshold N             type N into \"Diff threshold\"\n"
    "  --frame actual|fit|fill   \"Actual size\", \"Fit\" or \"Fill\" of the Picture menu (framed again;\n"
    "                            Fill starts from the middle)\n"
    "  --brightness B            tone: -100..100, 0 leaves the picture as it is\n"
    "  --contrast C              tone: -100..100, 0 leaves it\n"
    "  --gamma G                 tone: 0.2..5, 1 leaves it; above 1 lightens the middle greys\n"
    "  --auto-levels             tone: stretch the luma between its 0.5 % and 99.5 % points\n"
    "  --new                     \"New codebook\"\n"
    "  --append                  \"Append to codebook\"\n"
    "  --clear                   \"Clear codebook\"\n"
    "  --add-cell X,Y            click the preview at X,Y (0..319, 0..199)\n"
    "  --slot N                  click slot N (0..255) of the codebook view\n"
    "  --screen N                set the screen number to N (0..63), which repaints that screen\n"
    "  --process                 \"Process\" into the current screen\n"
    "  --hover X,Y               point at the preview at X,Y: the result boxes that cell\n"
    "  --place-slot X,Y          the slot chosen in the codebook into the screen's cell at X,Y\n"
    "  --load-codebook FILE      \"Open Codebook\"\n"
    "  --save-codebook FILE      \"Save Codebook\", to FILE exactly as given\n"
    "  --save-screen FILE        \"Save 1k Screen data\" of the current screen, to FILE exactly as given\n"
    "  --save-view VIEW FILE     a PNG of source, preview, result or codebook as the window shows it,\n"
    "                            or error: the result tinted by each cell's SAD, with its legend\n"
    "  --stats                   for the current screen: slots used, slots not empty, SAD of the\n"
    "                            result against the preview (sum and mean), cells matched exactly\n"
    "  --lock A[-B]              keep slot A (or slots A to B) as they are when optimising\n"
    "  --unlock A[-B]            no longer keep slot A (or slots A to B)\n"
    "  --swap-slots A,B          slots A and B trade places; every screen is renumbered to match\n"
    "  --move-slot A,B           slot A moves to B, the slots between shift one place; screens follow\n"
    "  --merge-slots A,B         cells naming slot B name A instead, and B is emptied\n"
    "  --compact                 removes the slots no screen holding work names (locked ones stay),\n"
    "                            the rest moving down in order; screens follow\n"
    "  --sort-slots              the slots most used by the screens holding work first; screens follow\n"
    "  --set-character N HEX     slot N's 8 packed bytes as in the character set file, as 16 hex\n"
    "                            digits (top row first, leftmost level in bits 7-6)\n"
    "  --optimise N              fit a codebook of at most N (1..256) slots to every processed\n"
    "                            screen, then map them all again\n"
    "  --report FILE             the quality report over every processed screen, as JSON\n"
    "  --save-project FILE       \"Save Project\": the whole work in one file\n"
    "  --open-project FILE       \"Open Project\": the work as it was saved (a picture that is gone\n"
    "                            is left out, with a warning)\n"
    "  --load-screen FILE        \"Open Screen Data\": a 1000-byte screen file into the current screen\n"
    "  --export FORMAT FILE      the character set and each screen holding work as c (a C header),\n"
    "                            asm (assembler source), bin (one binary) or png (the character\n"
    "                            sheet in FILE, screen N in FILE-screenN.png)\n"
    "\n"
    "  --verbose                 one line per step with its time, on standard error\n"
    "  --threads N               how many threads --optimise uses, 1..64 (start: VORN_THREADS, else\n"
    "                            every core); the codebook is the same for any count\n"
    "  -h, --help                this text\n"
    "  --version                 the version\n"
    "\n"
    "--new, --append, --add-cell and --process need a picture; --save-screen, --hover,\n"
    "--place-slot, --stats, --optimise, --report and --save-view error need a --process before\n"
    "them. Exit status: 0 done, 1 a step failed (no later step ran), 2 the command line is wrong\n"
    "(nothing ran). A save to - writes to standard output, after what earlier steps printed.\n";

namespace {

struct Option {
  const char* name;
  Command command;
  const char* arguments;  // metavariables, "" for none
};

const Option kOptions[] = {
    {"--open", Command::Open, "PICTURE"},
    {"--scroll", Command::Scroll, "H,V"},
    {"--dither", Command::Dither, "none|ordered|ordered8|floyd-steinberg|atkinson"},
    {"--dither-strength", Command::DitherStrength, "P"},
    {"--frame", Command::Frame, "actual|fit|fill"},
    {"--brightness", Command::Brightness, "B"},
    {"--contrast", Command::Contrast, "C"},
    {"--gamma", Command::Gamma, "G"},
    {"--auto-levels", Command::AutoLevels, ""},
    {"--additive", Command::Additive, "on|off"},
    {"--grid", Command::Grid, "on|off"},
    {"--threshold", Command::Threshold, "N"},
    {"--new", Command::New, ""},
    {"--append", Command::Append, ""},
    {"--clear", Command::Clear, ""},
    {"--add-cell", Command::AddCell, "X,Y"},
    {"--slot", Command::Slot, "N"},
    {"--screen", Command::Screen, "N"},
    {"--process", Command::Process, ""},
    {"--hover", Command::Hover, "X,Y"},
    {"--place-slot", Command::PlaceSlot, "X,Y"},
    {"--load-codebook", Command::LoadCodebook, "FILE"},
    {"--save-codebook", Command::SaveCodebook, "FILE"},
    {"--save-screen", Command::SaveScreen, "FILE"},
    {"--save-view", Command::SaveView, "VIEW FILE"},
    {"--stats", Command::Stats, ""},
    {"--optimise", Command::Optimise, "N"},
    {"--lock", Command::Lock, "A[-B]"},
    {"--unlock", Command::Unlock, "A[-B]"},
    {"--swap-slots", Command::SwapSlots, "A,B"},
    {"--move-slot", Command::MoveSlot, "A,B"},
    {"--merge-slots", Command::MergeSlots, "A,B"},
    {"--compact", Command::Compact, ""},
    {"--sort-slots", Command::SortSlots, ""},
    {"--set-character", Command::SetCharacter, "N HEX"},
    {"--report", Command::Report, "FILE"},
    {"--save-project", Command::SaveProject, "FILE"},
    {"--open-project", Command::OpenProject, "FILE"},
    {"--load-screen", Command::LoadScreen, "FILE"},
    {"--export", Command::Export, "FORMAT FILE"},
};

std::optional<std::int64_t> ParseInteger(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
  return value;
}

[[noreturn]] void Refuse(const Step& step, const std::string& reason) { throw UsageError(step.shown + ": " + reason); }

// range: how the allowed values read in a message; "low..high" when empty.
int NumberIn(const Step& step, const std::string& text, std::int64_t low, std::int64_t high,
             const std::string& range = "") {
  const auto value = ParseInteger(text);
  if (!value) Refuse(step, "'" + text + "' is not a whole number");
  if (*value < low || *value > high)
    Refuse(step,
           text + " is out of range " + (range.empty() ? std::to_string(low) + ".." + std::to_string(high) : range));
  return static_cast<int>(*value);
}

// "A,B" into two numbers, each within its range.
void PairIn(Step& step, const std::string& text, std::int64_t lowA, std::int64_t highA, std::int64_t lowB,
            std::int64_t highB, const std::string& range = "") {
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

// The index of text among names; the message lists them as "a, b or c".
int OneOf(const Step& step, const std::string& text, std::initializer_list<const char*> names) {
  int index = 0;
  std::string listed;
  for (const char* name : names) {
    if (text == name) return index;
    listed += (index == 0 ? "" : index + 1 == static_cast<int>(names.size()) ? " or " : ", ") + std::string(name);
    ++index;
  }
  Refuse(step, "'" + text + "' is not " + listed);
}

double RealIn(const Step& step, const std::string& text, double low, double high, const std::string& range) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || text.empty() || !std::isfinite(value))
    Refuse(step, "'" + text + "' is not a number");
  if (value < low || value > high) Refuse(step, text + " is out of range " + range);
  return value;
}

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
    case Command::Lock:
    case Command::Unlock: {
      const auto dash = args[0].find('-');
      step.a = NumberIn(step, args[0].substr(0, dash), 0, kLastSlot);
      step.b = dash == std::string::npos ? step.a : NumberIn(step, args[0].substr(dash + 1), 0, kLastSlot);
      if (step.b < step.a) Refuse(step, "'" + args[0] + "' runs backwards");
      break;
    }
    case Command::Export: {
      const auto format = ExportFormatNamed(args[0]);
      if (!format) Refuse(step, "'" + args[0] + "' is not " + kExportFormatNames);
      step.format = *format;
      step.path = args[1];
      break;
    }
    case Command::Scroll: PairIn(step, args[0], INT32_MIN, 0, INT32_MIN, 0, "(0 or negative)"); break;
    case Command::Dither:  // in the order of DitherKind
      step.a = OneOf(step, args[0], {"none", "ordered", "ordered8", "floyd-steinberg", "atkinson"});
      break;
    case Command::DitherStrength: step.a = NumberIn(step, args[0], 0, kFullStrength); break;
    case Command::Frame: step.a = OneOf(step, args[0], {"actual", "fit", "fill"}); break;  // as FrameMode
    case Command::Brightness:
    case Command::Contrast: step.a = NumberIn(step, args[0], -kToneLimit, kToneLimit); break;
    case Command::Gamma: step.real = RealIn(step, args[0], kMinGamma, kMaxGamma, "0.2..5"); break;
    case Command::Additive:
    case Command::Grid: step.a = Choice(step, args[0], "off", "on"); break;
    case Command::Threshold:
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
      step.view = static_cast<View>(OneOf(step, args[0], {"source", "preview", "result", "codebook", "error"}));
      step.path = args[1];
      break;
    case Command::New:
    case Command::Append:
    case Command::Clear:
    case Command::Process:
    case Command::AutoLevels:
    case Command::Compact:
    case Command::SortSlots:
    case Command::Stats: break;
  }
}

// Insertions, deletions and substitutions that turn a into b, each costing one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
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
  const char* nearest = nullptr;
  std::size_t best = kMostEdits + 1;
  for (const Option& option : kOptions)
    if (const std::size_t distance = EditDistance(word, option.name); distance < best) {
      best = distance;
      nearest = option.name;
    }
  return nearest ? std::string(" (did you mean ") + nearest + "?)" : std::string();
}

}  // namespace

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
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) throw UsageError(word + " needs N");
      Step shown;
      shown.shown = word + " " + arguments[++i];
      line.threads = NumberIn(shown, arguments[i], 1, kMaxThreads);
      continue;
    }
    const Option* option = nullptr;
    for (const Option& candidate : kOptions)
      if (word == candidate.name) option = &candidate;
    if (!option) {
      if (word.rfind("-", 0) == 0) throw UsageError("unknown option '" + word + "'" + Suggestion(word));
      throw UsageError("unexpected argument '" + word + "' (every step starts with --)");
    }
    const std::string metavariables = option->arguments;
    const std::size_t count = metavariables.empty() ? 0 : (metavariables.find(' ') == std::string::npos ? 1 : 2);
    Step step;
    step.command = option->command;
    step.shown = word;
    std::vector<std::string> args;
    for (std::size_t k = 0; k < count; ++k) {
      // An option word where an argument belongs means the argument was left out.
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0)
        throw UsageError(word + " needs " + metavariables);
      args.push_back(arguments[++i]);
      step.shown += " " + args.back();
    }
    ReadArguments(step, args);
    line.steps.push_back(step);
  }
  if (line.steps.empty() && !line.help && !line.version) throw UsageError("no steps given");
  return line;
}
