// main_routine: the interpolation tool. This file holds its entry (floating-point set-up, the
// temporaries mark, the variables) and its statements: the dialogue, the paths, the file-list
// and raster loops, and the three subroutines (interval search, interpolation, rounding).
//
// Every statement ends through `routine` with its own statement number, which is what the
// error dialog shows as "Line:"; the numbers are therefore fixed and written out at each
// statement. Subroutines are entered with a return-point code on the return stack and left
// through one dispatch on the popped code, like the numbered subroutines they are.
#include "tool/main_routine.h"

#include <csignal>
#include <cstring>

#include "platform/platform.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/files/file_ops.h"
#include "runtime/files/file_readings.h"
#include "runtime/frame/program_end.h"
#include "runtime/frame/startup.h"
#include "runtime/frame/statements.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/keyboard/line_input.h"
#include "runtime/numbers/conversion.h"
#include "runtime/numbers/number_text.h"
#include "runtime/screen/print.h"
#include "runtime/strings/strings.h"
#include "tool/arithmetic.h"
#include "tool/pair_memo.h"

namespace rt {

namespace {

// The routine's variables. Each gets its storage once, on the first entry.
struct variables {
  // Strings: disk letter, folder, path, list name, list path, list line.
  rt_string* disk_letter;
  rt_string* folder_name;
  rt_string* base_path;
  rt_string* list_name;
  rt_string* list_path;
  rt_string* data_name;
  // Integers: name length, cut length.
  int32_t* name_length;
  int32_t* cut_length;
  // Strings: output stem, output name, raster path, output path, data path.
  rt_string* output_stem;
  rt_string* output_name;
  rt_string* raster_path;
  rt_string* output_path;
  rt_string* data_path;
  float* raster_x;
  rt_string* x_text;
  rt_string* y_text;
  // Interval width, X2, X1, X offset, Y difference, Y2, Y1, Y.
  float* span_x;
  float* x2;
  float* x1;
  float* offset_x;
  float* span_y;
  float* y2;
  float* y1;
  float* result_y;
  int32_t* scaled_y;  // rounded magnitude of Y, times ten
};

variables v{};
bool g_entered = false;

// --fast: the search's memo of the data file's pairs (and the readings below the statements).
bool g_fast = false;
pair_memo g_memo;

// The marker that announces a chained program's hand-over file on the command line.
constexpr char kChainMarker[] = "(unique-tag:=/@*$+-)chain";
constexpr int32_t kChainTail = 32;

// The files of a run, by number.
constexpr int32_t kListFile = 1;
constexpr int32_t kDataFile = 2;
constexpr int32_t kRasterFile = 3;
constexpr int32_t kOutputFile = 4;

// The output name drops this many bytes of the data-file name.
constexpr int32_t kDroppedNameBytes = 5;

// The labels of the routine, as line_label records them.
constexpr double kLabelEnd = 999;
constexpr double kLabelInterpolation = 1000;
constexpr double kLabelSearch = 2000;
constexpr double kLabelSearchReturn = 2100;
constexpr double kLabelRounding = 3000;

// Return-point codes: 1 after the search (statement 47), 2 after the rounding (48), 3-7 after
// the interpolation called from statements 91, 97, 108, 114 and 128.
enum return_point : uint32_t {
  kAfterSearch = 1,
  kAfterRounding = 2,
  kAfterInterpolation91 = 3,
  kAfterInterpolation97 = 4,
  kAfterInterpolation108 = 5,
  kAfterInterpolation114 = 6,
  kAfterInterpolation128 = 7,
};
// Every return accepts every return point of the routine.
constexpr std::initializer_list<uint32_t> kReturnPoints = {
    kAfterSearch,          kAfterRounding,         kAfterInterpolation91, kAfterInterpolation97,
    kAfterInterpolation108, kAfterInterpolation114, kAfterInterpolation128};

// Texts of the dialogue and of the search.
constexpr char kAskDisk[] = "Enter disk letter for the system data (e.g., C)";
constexpr char kFolderLine1[] = "INPUT THE FOLDER NAME (e.g.,Working\\LA) ";
constexpr char kFolderLine2[] = "C:\\ in front of folder name is implied. ";
constexpr char kFolderLine3[] = "Output files will appear in this folder.";
constexpr char kListLine1[] = "INPUT PATHS FILE NAME (e.g., FileList) ";
constexpr char kListLine2[] = ".CSV file name extension is implied. ";
constexpr char kAnswerPrompt[] = "? ";
constexpr char kDriveSeparator[] = ":\\";
constexpr char kFolderSeparator[] = "\\";
constexpr char kListExtension[] = ".CSV";
constexpr char kOutputMark[] = "B";
constexpr char kOutputExtension[] = ".CSV";
constexpr char kRasterName[] = "Raster.csv";
constexpr char kComma[] = ",";
constexpr char kBelowRangeHead[] = "Value of X = <";
constexpr char kBelowRangeTail[] = "> is below the range of input data";
constexpr char kAboveRangeTail[] = "> exceeds the range of input data";
constexpr char kTerminated[] = "program terminated";

template <typename T>
T* number_cell() {
  auto* cell = static_cast<T*>(var_alloc(sizeof(T)));
  *cell = 0;
  return cell;
}

void allocate_variables() {
  if (v.disk_letter) return;
  for (rt_string** s : {&v.disk_letter, &v.folder_name, &v.base_path, &v.list_name,
                        &v.list_path, &v.data_name}) {
    *s = str_new(0, false);
  }
  v.name_length = number_cell<int32_t>();
  v.cut_length = number_cell<int32_t>();
  for (rt_string** s :
       {&v.output_stem, &v.output_name, &v.raster_path, &v.output_path, &v.data_path}) {
    *s = str_new(0, false);
  }
  v.raster_x = number_cell<float>();
  v.x_text = str_new(0, false);
  v.y_text = str_new(0, false);
  for (float** f : {&v.span_x, &v.x2, &v.x1, &v.offset_x, &v.span_y, &v.y2, &v.y1, &v.result_y}) {
    *f = number_cell<float>();
  }
  v.scaled_y = number_cell<int32_t>();
}

// A chained program would take over its predecessor's state here; chaining is not part of
// this tool, so a matching command line is only recognised.
bool chain_hand_over_requested() {
  const int32_t len = command_line ? command_line->len : 0;
  if (len < kChainTail) return false;
  const char* text = reinterpret_cast<const char*>(command_line->data);
  return std::memcmp(text + len - 4, ".tmp", 4) == 0 &&
         std::memcmp(text + len - kChainTail, kChainMarker, sizeof kChainMarker - 1) == 0;
}

void floating_point_exception(int) { raise_error(11); }

rt_string* text(const char* literal) { return str_from_cstr(literal); }

// Trailing spaces removed first, then leading ones.
rt_string* trimmed(rt_string* s) { return str_ltrim(str_rtrim(s)); }

// A line on the screen: the text goes into a string of its own, starts a new line when it
// would not fit in the rest of the current one, and ends its line. Skipped while an error is
// pending.
void print_line(rt_string* line) {
  rt_string* own = str_assign(str_new(0, false), line);
  if (!error_pending()) {
    print_make_fit(own);
    print_text(own, 0);
    print_text(str_const_empty, 1);
  }
  str_free(own);
}

void print_empty_line() { print_text(str_const_empty, 1); }

// "? " and one typed answer into the string variable `answer`. A run that is ending while
// the answer is awaited stops here.
void ask(rt_string* answer) {
  print_text(text(kAnswerPrompt), 0);
  input_targets[1] = answer;
  input_types[1] = kInputTypeString;
  input_statement(1, 1);
  if (stop_request.load() != 0) stop_program_thread();
}

// The key check: true when a key was waiting (the key is consumed).
int32_t key_waiting() { return str_not_equal(inkey_text(), str_const_empty); }

// Reads one number of `file` into the single-precision `target`: the extended value the
// reader gives is rounded to single. Skipped while an error is pending; a failing read
// stores 0.
void read_single(int32_t file, float* target) {
  if (error_pending()) return;
  *target = static_cast<float>(file_input_number(file, kTypeSingle));
}

// The trimmed text of `value`, as the output lines and the messages show it.
rt_string* value_text(float value) { return trimmed(number_to_text_single(value)); }

// Keeps the pair the search has just read (into `x` and `y`) in the memo under --fast.
void note_pair(const float* x, const float* y) {
  if (g_fast) g_memo.note_pair(kDataFile, *x, *y, !error_pending());
}

// file_eof of the data file right after a pair was read, noted in the memo under --fast.
int32_t data_file_eof() {
  const int32_t eof = file_eof(kDataFile);
  if (g_fast) g_memo.note_end(eof == -1);
  return eof;
}

// Sets the search's points from the memo: (x1, y1) the pair before `upper`, (x2, y2) it.
void points_from_memo(size_t upper) {
  *v.x1 = g_memo[upper - 1].x;
  *v.y1 = g_memo[upper - 1].y;
  *v.x2 = g_memo[upper].x;
  *v.y2 = g_memo[upper].y;
}

enum class memo_way { read_from_start, read_on, below, first_last, first_reaches, last,
                      reaches };

// Under --fast, once the data file is open: how the search goes on for `x`, by the memo.
// Every way but reading from the start has set x1, y1, x2 and y2 as reading would have.
memo_way search_by_memo(float x) {
  g_memo.open_check(kDataFile);
  g_memo.read_ahead_for(kDataFile, x);
  if (!g_memo.usable()) {
    g_memo.record_from_start();
    return memo_way::read_from_start;
  }
  const pair_memo::answer a = g_memo.find(x);
  switch (a.kind) {
    case pair_memo::outcome::below:
      points_from_memo(1);
      return memo_way::below;
    case pair_memo::outcome::interval:
      points_from_memo(a.upper);
      if (a.upper == 1) return a.at_end ? memo_way::first_last : memo_way::first_reaches;
      return a.at_end ? memo_way::last : memo_way::reaches;
    case pair_memo::outcome::past:
      break;
  }
  // Past the last pair kept: the file is read on after it, from the loop's test. Should the
  // file refuse to move there, it is still at its start, and is read from there.
  if (!g_memo.record_from_end(kDataFile)) {
    g_memo.record_from_start();
    return memo_way::read_from_start;
  }
  points_from_memo(g_memo.size() - 1);
  return memo_way::read_on;
}

}  // namespace

void main_routine_reset() {
  v = variables{};
  g_entered = false;
  main_routine_fast(false);
}

void main_routine_fast(bool on) {
  g_fast = on;
  fast_run.store(on);
  readings_forget();
  g_memo.forget();
}

void main_routine_enter() {
  platform::services& os = platform::os();
  if (!g_entered) {
    g_entered = true;
    os.set_extended_precision();
  }
  os.install_fpe_handler(floating_point_exception);
}

void main_routine() {
  main_routine_enter();
  routine r;
  allocate_variables();
  (void)chain_hand_over_requested();

  uint32_t code = 0;  // the return point popped by a return statement
  bool data_opened = false;  // statement 78 opened the data file without an error

  // ---- The dialogue and the paths.
  screen_clear(0, 0, 0);
  r.end_plain(1);
  print_empty_line();
  r.end(7);
  print_text(text(kAskDisk), 0);
  ask(v.disk_letter);
  r.end(8);
  print_empty_line();
  r.end(9);
  print_line(text(kFolderLine1));
  r.end(10);
  print_line(text(kFolderLine2));
  r.end(11);
  print_line(text(kFolderLine3));
  r.end(12);
  ask(v.folder_name);
  r.end(13);
  print_empty_line();
  r.end(14);
  str_assign(v.base_path,
             str_concat(str_concat(str_concat(v.disk_letter, text(kDriveSeparator)),
                                   v.folder_name),
                        text(kFolderSeparator)));
  r.end(15);
  print_empty_line();
  r.end(16);
  print_line(text(kListLine1));
  r.end(17);
  print_line(text(kListLine2));
  r.end(18);
  ask(v.list_name);
  r.end(19);
  print_empty_line();
  r.end(20);
  str_assign(v.list_path, str_concat(str_concat(v.base_path, v.list_name), text(kListExtension)));
  r.end(22);
  file_open(v.list_path, kOpenModeInput, 0, 0, kListFile, 0, false);
  r.end(23);

  // ---- The file-list loop: one output file per field of the list.
list_loop:
  if (!r.test(25, file_eof(kListFile) != -1)) goto end_of_run;
  if (r.test_strings(26, key_waiting())) goto end_of_run;
  if (!error_pending()) file_input_string(kListFile, v.data_name);
  r.end(27);
  str_assign(v.data_name, trimmed(v.data_name));
  r.end(28);
  *v.name_length = v.data_name->len;
  r.end(29);
  *v.cut_length = *v.name_length - kDroppedNameBytes;
  r.end_plain(30);
  str_assign(v.output_stem, str_concat(str_left(v.data_name, *v.cut_length), text(kOutputMark)));
  r.end(31);
  str_assign(v.output_name, str_concat(v.output_stem, text(kOutputExtension)));
  r.end(32);
  str_assign(v.raster_path, str_concat(v.base_path, text(kRasterName)));
  r.end(34);
  str_assign(v.output_path, str_concat(v.base_path, v.output_name));
  r.end(35);
  str_assign(v.data_path, str_concat(v.base_path, v.data_name));
  r.end(36);
  file_open(v.output_path, kOpenModeOutput, 0, 0, kOutputFile, 0, false);
  r.end(38);
  file_open(v.raster_path, kOpenModeInput, 0, 0, kRasterFile, 0, false);
  r.end(40);

  // ---- The raster loop: one output line per X of the raster file.
raster_loop:
  if (!r.test(41, file_eof(kRasterFile) != -1)) goto raster_done;
  if (r.test_strings(42, key_waiting())) goto end_of_run;
  read_single(kRasterFile, v.raster_x);
  r.end_plain(44);
  str_assign(v.x_text, value_text(*v.raster_x));
  r.end(45);
  r.call(kAfterSearch);
  goto search;
after_search:
  r.end_plain(47);
  r.call(kAfterRounding);
  goto rounding;
after_rounding:
  r.end_plain(48);
  if (!error_pending()) {
    file_print(kOutputFile, str_concat(str_concat(v.x_text, text(kComma)), v.y_text), false,
               false, true);
  }
  r.end(50);
  print_line(str_concat(
      str_concat(str_concat(str_concat(v.data_name, text(kComma)), v.x_text), text(kComma)),
      v.y_text));
  r.end(51);
  goto raster_loop;
raster_done:
  file_close(kRasterFile, true);
  r.end_plain(55);
  file_close(kOutputFile, true);
  r.end_plain(56);
  goto list_loop;

  // ---- The end: every file closed, the closing prompt, the end of the run.
end_of_run:
  r.label(60, kLabelEnd);
  file_close(0, false);
  r.end_plain(60);
  program_end();  // statement 62; does not return

  // ---- Interpolation: result_y on the line through (x1, y1) and (x2, y2) at raster_x.
interpolation:
  r.label(66, kLabelInterpolation);
  *v.span_x = *v.x2 - *v.x1;
  r.end_plain(68);
  *v.offset_x = *v.raster_x - *v.x1;
  r.end_plain(69);
  *v.span_y = *v.y2 - *v.y1;
  r.end_plain(70);
  *v.result_y = interpolated_y(*v.offset_x, *v.span_y, *v.span_x, *v.y1);
  r.end_plain(71);
  code = r.ret(73, kReturnPoints);
  if (code != 0) goto resume;
  // A failed return goes on with the statement that follows it: the search.

  // ---- Interval search: reads the data file from its start to the first pair of points
  // whose upper X reaches raster_x (or its last pair), then interpolates.
search:
  r.label(76, kLabelSearch);
  file_open(v.data_path, kOpenModeInput, 0, 0, kDataFile, 0, false);
  data_opened = !error_pending();
  r.end(78);
  if (g_fast) {
    // The memo answers the search, or says where reading takes over; the ways that skip
    // statements enter them at the close that precedes their interpolation.
    if (!data_opened) {
      g_memo.stop_recording();
    } else {
      switch (search_by_memo(*v.raster_x)) {
        case memo_way::read_from_start:
          break;
        case memo_way::read_on:
          goto search_loop;
        case memo_way::below:
          goto below_range;
        case memo_way::first_last:
          goto first_pair_last;
        case memo_way::first_reaches:
          goto first_pair_reaches;
        case memo_way::last:
          goto pair_last;
        case memo_way::reaches:
          goto pair_reaches;
      }
    }
  }
  read_single(kDataFile, v.x1);
  read_single(kDataFile, v.y1);
  note_pair(v.x1, v.y1);
  r.end_plain(79);
  read_single(kDataFile, v.x2);
  read_single(kDataFile, v.y2);
  note_pair(v.x2, v.y2);
  r.end_plain(80);
  if (r.test(82, *v.raster_x < *v.x1)) {
  below_range:
    str_assign(v.x_text, value_text(*v.raster_x));
    r.end(83);
    print_line(str_concat(str_concat(text(kBelowRangeHead), v.x_text), text(kBelowRangeTail)));
    r.end(84);
    print_line(text(kTerminated));
    r.end(85);
    goto end_of_run;
  }
  if (r.test(89, data_file_eof() == -1)) {
  first_pair_last:
    file_close(kDataFile, true);
    r.end_plain(90);
    r.call(kAfterInterpolation91);
    goto interpolation;
  after_interpolation_91:
    r.end_plain(91);
    goto search_return;
  }
  if (r.test(95, *v.raster_x <= *v.x2)) {
  first_pair_reaches:
    file_close(kDataFile, true);
    r.end_plain(96);
    r.call(kAfterInterpolation97);
    goto interpolation;
  after_interpolation_97:
    r.end_plain(97);
    goto search_return;
  }
search_loop:
  if (!r.test(101, file_eof(kDataFile) != -1)) goto search_past_end;
  *v.x1 = *v.x2;
  r.end_plain(102);
  *v.y1 = *v.y2;
  r.end_plain(103);
  read_single(kDataFile, v.x2);
  read_single(kDataFile, v.y2);
  note_pair(v.x2, v.y2);
  r.end_plain(104);
  if (r.test(106, data_file_eof() == -1)) {
  pair_last:
    file_close(kDataFile, true);
    r.end_plain(107);
    r.call(kAfterInterpolation108);
    goto interpolation;
  after_interpolation_108:
    r.end_plain(108);
    goto search_return;
  }
  if (r.test(112, *v.raster_x <= *v.x2)) {
  pair_reaches:
    file_close(kDataFile, true);
    r.end_plain(113);
    r.call(kAfterInterpolation114);
    goto interpolation;
  after_interpolation_114:
    r.end_plain(114);
    goto search_return;
  }
  goto search_loop;
  // Reached only when the data file's end shows at the loop test although it did not right
  // after the last pair was read (the file changed on disk meanwhile).
search_past_end:
  file_close(kDataFile, true);
  r.end_plain(119);
  if (r.test(121, *v.raster_x > *v.x2)) {
    str_assign(v.x_text, value_text(*v.raster_x));
    r.end(122);
    print_line(str_concat(str_concat(text(kBelowRangeHead), v.x_text), text(kAboveRangeTail)));
    r.end(123);
    print_line(text(kTerminated));
    r.end(124);
    goto end_of_run;
  }
  r.call(kAfterInterpolation128);
  goto interpolation;
after_interpolation_128:
  r.end_plain(128);
  file_close(kDataFile, true);
  r.end_plain(130);
search_return:
  r.label(132, kLabelSearchReturn);
  code = r.ret(132, kReturnPoints);
  if (code != 0) goto resume;
  // A failed return goes on with the statement that follows it: the rounding step.

  // ---- Rounding: result_y becomes its magnitude rounded to tenths, negated; y_text its text.
rounding:
  r.label(134, kLabelRounding);
  *v.result_y = abs_single(*v.result_y);
  r.end_plain(136);
  *v.scaled_y = scaled_tenths(*v.result_y);
  r.end_plain(137);
  *v.result_y = negated_tenths(*v.scaled_y);
  r.end_plain(138);
  str_assign(v.y_text, value_text(*v.result_y));
  r.end(139);
  code = r.ret(141, kReturnPoints);
  if (code != 0) goto resume;
  // A failed return after the last statement ends the run as the routine's end would.
  program_end();

  // ---- The return points: the popped code names where execution resumes.
resume:
  switch (code) {
    case kAfterSearch:
      goto after_search;
    case kAfterRounding:
      goto after_rounding;
    case kAfterInterpolation91:
      goto after_interpolation_91;
    case kAfterInterpolation97:
      goto after_interpolation_97;
    case kAfterInterpolation108:
      goto after_interpolation_108;
    case kAfterInterpolation114:
      goto after_interpolation_114;
    default:
      goto after_interpolation_128;
  }
}

}  // namespace rt
