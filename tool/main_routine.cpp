// main_routine: the interpolation tool. This file holds its entry (floating-point set-up, the
// temporaries mark, the variables) and its statements.
#include "tool/main_routine.h"

#include <csignal>
#include <cstring>

#include "platform/platform.h"
#include "runtime/errors/errors.h"
#include "runtime/errors/statements.h"
#include "runtime/frame/startup.h"
#include "runtime/strings/strings.h"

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
  rt_string* list_line;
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

// The marker that announces a chained program's hand-over file on the command line.
constexpr char kChainMarker[] = "(unique-tag:=/@*$+-)chain";
constexpr int32_t kChainTail = 32;

template <typename T>
T* number_cell() {
  auto* cell = static_cast<T*>(var_alloc(sizeof(T)));
  *cell = 0;
  return cell;
}

void allocate_variables() {
  if (v.disk_letter) return;
  for (rt_string** s : {&v.disk_letter, &v.folder_name, &v.base_path, &v.list_name,
                        &v.list_path, &v.list_line}) {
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

}  // namespace

void main_routine() {
  platform::services& os = platform::os();
  if (!g_entered) {
    g_entered = true;
    os.set_extended_precision();
  }
  os.install_fpe_handler(floating_point_exception);
  routine r;
  allocate_variables();
  (void)chain_hand_over_requested();

  // The statements of the tool (the dialogue, the file-list and raster loops, the interval
  // search and the rounding) come next.
  (void)r;
}

}  // namespace rt
