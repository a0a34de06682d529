// The extension module tolvane._tolvane: decoder contexts over the re-entrant C API, the tool's
// emitter formats and kind guessing (the tolvane_formats library) and its key and state checks,
// for the Python layer in tolvane/ to build its classes on. The result objects are made in
// results.cpp; the learners and the catalogue are bound in tool.cpp.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <structmember.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/options.h"
#include "formats/card.h"
#include "formats/formats.h"
#include "formats/kind.h"
#include "results.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace py = pybind11;

namespace {

using tolvane_python::known;
using tolvane_python::new_ref;
using tolvane_python::recognition_of;
using tolvane_python::recognition_recipe;
using tolvane_python::recognition_recipe_of;

// The six ac_status fields the decoder reads, in the record's order:
// (power, temp, mode, wind_dir, wind_speed, change_wind_direction).
using status_tuple = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t>;

ac_status status_of(const status_tuple& t) {
  ac_status st{};
  st.power = std::get<0>(t);
  st.temp = std::get<1>(t);
  st.mode = std::get<2>(t);
  st.wind_dir = std::get<3>(t);
  st.wind_speed = std::get<4>(t);
  st.change_wind_direction = std::get<5>(t);
  return st;
}

// A status record from the six-tuple, without pybind11's conversions: the press path reads it on
// every call. False, with a Python exception set, when it is not a tuple of six ints that fit.
bool status_from_tuple(PyObject* t, ac_status& st) {
  if (!PyTuple_Check(t) || PyTuple_GET_SIZE(t) != 6) {
    PyErr_SetString(PyExc_TypeError, "state must be a tuple of six ints or None");
    return false;
  }
  unsigned long v[6];
  for (Py_ssize_t i = 0; i < 6; ++i) {
    v[i] = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(t, i));
    if (v[i] == static_cast<unsigned long>(-1) && PyErr_Occurred() != nullptr) return false;
    if (v[i] > 0xFFFFFFFFUL || (i == 5 && v[i] > 0xFF)) {
      PyErr_SetString(PyExc_OverflowError, "a state field is out of range");
      return false;
    }
  }
  st = ac_status{};
  st.power = uint32_t(v[0]);
  st.temp = uint32_t(v[1]);
  st.mode = uint32_t(v[2]);
  st.wind_dir = uint32_t(v[3]);
  st.wind_speed = uint32_t(v[4]);
  st.change_wind_direction = uint8_t(v[5]);
  return true;
}

// The durations of a press as a new array('H'), made in one piece: a one-element array repeated
// count times gives the object and its storage in one call, and the durations are copied into
// that storage. Null, with a Python exception set, when memory runs out.
PyObject* durations_array(const uint16_t* words, uint16_t count) {
  static PyObject* one = nullptr;  // array('H', [0]), made on first use, kept for the process
  if (one == nullptr) {
    PyObject* array_module = PyImport_ImportModule("array");
    if (array_module == nullptr) return nullptr;
    one = PyObject_CallMethod(array_module, "array", "s[i]", "H", 0);
    Py_DECREF(array_module);
    if (one == nullptr) return nullptr;
  }
  PyObject* out = PySequence_Repeat(one, Py_ssize_t(count));
  if (out == nullptr || count == 0) return out;
  Py_buffer view;
  if (PyObject_GetBuffer(out, &view, PyBUF_WRITABLE) != 0) {
    Py_DECREF(out);
    return nullptr;
  }
  std::memcpy(view.buf, words, size_t(count) * sizeof(uint16_t));
  PyBuffer_Release(&view);
  return out;
}

// The messages the decoder writes about one call, read back from an in-memory stream.
class message_capture {
 public:
  message_capture() { sink_ = open_memstream(&buffer_, &size_); }
  ~message_capture() {
    if (sink_ != nullptr) (void)std::fclose(sink_);  // a memory stream: nothing to lose
    std::free(buffer_);
  }
  message_capture(const message_capture&) = delete;
  message_capture& operator=(const message_capture&) = delete;
  FILE* sink() const { return sink_; }
  std::string text() {
    if (sink_ == nullptr || std::fflush(sink_) != 0 || buffer_ == nullptr) return {};
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* sink_ = nullptr;
};

// What the short way of Remote.press needs to make a Signal itself (see short_press): the
// Remote's table of keys seen before, its kind, its default state and the fields every Signal of
// it shares, and where the Signal class keeps its fields.
struct signal_recipe {
  static constexpr int FIELDS = 7;  // key, key_name, durations, state, remote_name, carrier, unit
  PyTypeObject* signal_type = nullptr;
  Py_ssize_t offsets[FIELDS] = {};
  py::object signal_class, ac_state_class, keys, default_state, token, remote_name, carrier_hz,
      unit_us;
  // The last state pressed the short way, its packed records and the state sent for it.
  mutable py::object last_state, last_records, last_sent;
  py::object settled_name = py::str("_settled");
  bool is_ac = false;
};

// One capture to recognise. Read with the interpreter lock held: an object with the buffer
// interface holding integers of one width (array('H') or array('I'), a memoryview cast to 'H' or
// 'I', a NumPy array) is kept as it is and read in place, anything else is read as a sequence of
// ints and copied. Its durations are then taken, with the lock released or not; the buffer stays
// held (and its owner cannot resize it) until the capture is dropped, which needs the lock
// again.
class capture_input {
 public:
  capture_input() = default;
  ~capture_input() {
    if (held_) PyBuffer_Release(&view_);
  }
  capture_input(const capture_input&) = delete;
  capture_input& operator=(const capture_input&) = delete;

  // Reads the capture; false, with TypeError set, for anything but integers 0 to 4294967295
  // (a buffer's values are checked later, by durations()).
  bool read(PyObject* captured) {
    if (PyObject_CheckBuffer(captured) != 0 && read_buffer(captured)) return true;
    return read_sequence(captured);
  }

  // The number of captured durations.
  size_t size() const {
    return held_ ? size_t(view_.len) / size_t(view_.itemsize) : values_.size();
  }

  // The durations, with or without the interpreter lock: in place when the buffer holds aligned
  // 32-bit unsigned values, else converted into the capture's own copy. False when a value of
  // the buffer is negative or above 4294967295.
  bool durations(const uint32_t*& data, uint32_t& count) {
    static const uint32_t none = 0;  // an empty capture still passes a pointer
    if (held_) {
      const size_t n = size_t(view_.len) / size_t(view_.itemsize);
      const auto* bytes = static_cast<const unsigned char*>(view_.buf);
      if (view_.itemsize == 4 && !signed_ &&
          reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) == 0) {
        data = n == 0 ? &none : reinterpret_cast<const uint32_t*>(bytes);
        count = uint32_t(n);
        return true;
      }
      values_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        const std::optional<uint32_t> v = item(bytes + i * size_t(view_.itemsize));
        if (!v) return false;
        values_[i] = *v;
      }
    }
    data = values_.empty() ? &none : values_.data();
    count = uint32_t(values_.size());
    return true;
  }

 private:
  // A one-dimensional contiguous buffer of native integers of 1, 2, 4 or 8 bytes; false (no
  // exception set) for any other buffer, which is then read as a sequence.
  bool read_buffer(PyObject* captured) {
    if (PyObject_GetBuffer(captured, &view_, PyBUF_FORMAT | PyBUF_ND) != 0) {
      PyErr_Clear();
      return false;
    }
    held_ = true;
    const char* format = view_.format != nullptr ? view_.format : "B";
    if (*format == '@' || *format == '=' || (*format == '<' && little_endian())) ++format;
    const char code = format[0];
    const bool one_code = code != '\0' && format[1] == '\0';
    const bool integer = one_code && std::strchr("bBhHiIlLqQnN", code) != nullptr;
    const Py_ssize_t size = view_.itemsize;
    if (view_.ndim != 1 || !integer || (size != 1 && size != 2 && size != 4 && size != 8) ||
        view_.len > Py_ssize_t(UINT32_MAX) * size) {
      PyBuffer_Release(&view_);
      held_ = false;
      return false;
    }
    signed_ = std::islower(static_cast<unsigned char>(code)) != 0;
    return true;
  }

  bool read_sequence(PyObject* captured) {
    PyObject* fast = PySequence_Fast(captured, "durations must be a sequence");
    if (fast == nullptr) return false;
    const py::object hold = py::reinterpret_steal<py::object>(fast);
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(fast);
    PyObject** items = PySequence_Fast_ITEMS(fast);
    values_.resize(static_cast<size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
      const unsigned long v = PyLong_Check(items[i]) && !PyBool_Check(items[i])
                                  ? PyLong_AsUnsignedLong(items[i])
                                  : ULONG_MAX;
      if (v > 0xFFFFFFFFUL) {
        PyErr_SetString(PyExc_TypeError, "durations must be ints 0 to 4294967295");
        return false;
      }
      values_[size_t(i)] = uint32_t(v);
    }
    return true;
  }

  static bool little_endian() {
    const uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
  }

  // A T at `at`, whatever its alignment.
  template <class T>
  static T unaligned(const unsigned char* at) {
    T v{};
    std::memcpy(&v, at, sizeof v);
    return v;
  }

  // One value of the buffer, read whatever its alignment; nullopt outside 0 to 4294967295.
  std::optional<uint32_t> item(const unsigned char* at) const {
    int64_t s = 0;
    uint64_t u = 0;
    switch (view_.itemsize) {
      case 1:
        if (signed_)
          s = (*at & 0x80u) != 0 ? -1 : int64_t(*at);  // negative: out of range anyway
        else
          u = *at;
        break;
      case 2:
        if (signed_)
          s = unaligned<int16_t>(at);
        else
          u = unaligned<uint16_t>(at);
        break;
      case 4:
        if (signed_)
          s = unaligned<int32_t>(at);
        else
          u = unaligned<uint32_t>(at);
        break;
      default:
        if (signed_)
          s = unaligned<int64_t>(at);
        else
          u = unaligned<uint64_t>(at);
        break;
    }
    if (signed_) {
      if (s < 0) return std::nullopt;
      u = uint64_t(s);
    }
    if (u > 0xFFFFFFFFu) return std::nullopt;
    return uint32_t(u);
  }

  Py_buffer view_{};
  bool held_ = false;
  bool signed_ = false;
  std::vector<uint32_t> values_;  // the sequence's values, or the buffer's converted
};

// When a call lets go of the interpreter lock. Handing the lock to a waiting thread and taking
// it back costs tens of microseconds on a loaded machine, one hand-off at a time, so a call that
// releases it around a few microseconds of work makes several threads slower together than one.
// A recognition or a batch of presses therefore keeps the lock unless the work it expects lasts
// at least unlock_threshold_ns: 40 µs, about where releasing began to pay on a loaded machine of
// 15 processors (bench/README.md). A single press always keeps the lock, an open releases it.
//
// What a call expects is learned from the context's own calls: each is timed (two reads of the
// monotonic clock) and the context keeps the cost of one captured duration (recognition) and of
// one press (press_many) on its binary; a call expects its captured durations or presses times
// that. Before its first call a context assumes 250 ns per captured duration and 500 ns per press,
// above what any binary of the benchmarks costs, so that a first call of real length releases.
std::atomic<uint64_t> unlock_threshold_ns{40000};

// The cost of one item of a kind of work on one context, in picoseconds. Written by the calls
// of the context, which take turns; read before a call takes its turn, hence atomic.
class work_rate {
 public:
  explicit work_rate(uint64_t prior_ps) : ps_(prior_ps) {}

  // The nanoseconds `items` are expected to take (UINT64_MAX past it).
  uint64_t expected_ns(uint64_t items) const {
    const uint64_t ps = ps_.load(std::memory_order_relaxed);
    if (items != 0 && ps > UINT64_MAX / items) return UINT64_MAX;
    return ps * items / 1000;
  }

  // Takes in a call's `items` and the nanoseconds they took: the first measure replaces the
  // prior; later ones move the rate a quarter of the way, a measure above twice the rate counted
  // as twice the rate (the thread was likely descheduled: a loaded machine must not make every
  // call release at once).
  void learn(uint64_t items, uint64_t ns) {
    if (items == 0) return;
    const uint64_t old = ps_.load(std::memory_order_relaxed);
    const uint64_t measured = ns > UINT64_MAX / 1000 ? UINT64_MAX / items : ns * 1000 / items;
    if (!measured_) {
      measured_ = true;
      ps_.store(std::max<uint64_t>(measured, 1), std::memory_order_relaxed);
      return;
    }
    const uint64_t sample = std::min(measured, old > UINT64_MAX / 2 ? old : 2 * old);
    const uint64_t next = sample >= old ? old + (sample - old) / 4 : old - (old - sample) / 4;
    ps_.store(std::max<uint64_t>(next, 1), std::memory_order_relaxed);
  }

 private:
  std::atomic<uint64_t> ps_;
  bool measured_ = false;  // written and read in the context's turn
};

// Nanoseconds on the monotonic clock.
uint64_t now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// One loaded binary in a silent decoder context. A single press keeps the interpreter lock;
// recognitions and batches of presses keep it or release it as their expected work says (see
// unlock_threshold_ns); opens and closes release it. The calls of one context take turns (the
// decoder allows one thread at a time per context); different contexts run at once.
//
// The decoder writes its diagnostics as it goes, and formatting them costs a press several times
// its own time, so the context that presses has no sink. When the decoder refuses an open or a
// press yields nothing, the same call is made once more in a fresh context whose messages are
// captured: the binary's bytes are kept for that. The messages of a failed press are thus those
// of the same press on a freshly opened binary.
class context {
 public:
  context() {
    ctx_ = tolvane_ctx_new(nullptr);
    if (ctx_ == nullptr) throw std::bad_alloc();
  }
  ~context() { tolvane_ctx_free(ctx_); }
  context(const context&) = delete;
  context& operator=(const context&) = delete;

  // Opens the bytes; returns (accepted, diagnostics of the open when it was refused).
  std::tuple<bool, std::string> open(const std::string& bytes, uint8_t category, uint8_t sub_cate) {
    if (bytes.size() > 0xFFFF) throw py::value_error("a binary holds at most 65535 bytes");
    bool accepted = false;
    std::string diagnostics;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      tolvane_close(ctx_);  // whatever an earlier open left: one binary per context
      bytes_ = bytes;
      category_ = category;
      sub_cate_ = sub_cate;
      accepted = tolvane_open_binary(ctx_, category, sub_cate, data(), length()) == 0;
      if (!accepted) {
        tolvane_close(ctx_);  // a failed open is closed too
        diagnostics = replayed(std::nullopt);
        bytes_.clear();
      }
    }
    return {accepted, diagnostics};
  }

  // One press into the context's own output array; the count of durations. With the interpreter
  // lock held and a Python exception set when the context is closed: the count is then 0.
  uint16_t press(uint8_t key_code, const ac_status* state) {
    std::lock_guard<std::mutex> turn(mutex_);
    if (ctx_ == nullptr) {
      PyErr_SetString(PyExc_ValueError, "the context is closed");
      return 0;
    }
    return tolvane_decode(ctx_, key_code, ir_time_, state);
  }
  const uint16_t* output() const { return ir_time_; }

  // Presses one after another, with the interpreter lock released when the batch is long enough
  // to gain by it: every press's durations in one vector, and each press's count, up to the first
  // press that yields nothing.
  void press_many(const std::vector<std::pair<uint8_t, std::optional<ac_status>>>& presses,
                  std::vector<uint16_t>& words, std::vector<uint16_t>& counts) {
    take_turn(press_rate_, presses.size(), [&] {
      check_open();
      for (const auto& [key_code, state] : presses) {
        const uint16_t n = tolvane_decode(ctx_, key_code, ir_time_, state ? &*state : nullptr);
        words.insert(words.end(), ir_time_, ir_time_ + n);
        counts.push_back(n);
        if (n == 0) break;  // the presses after one that yields nothing are not made
      }
    });
  }

  // The decoder's messages for a press that yielded nothing, from the same press on a freshly
  // opened binary.
  std::string press_diagnostics(uint8_t key_code, std::optional<status_tuple> state) {
    ac_status st{};
    if (state) st = status_of(*state);
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> turn(mutex_);
    check_open();
    if (bytes_.empty()) return {};
    return replayed(std::make_pair(key_code, state ? &st : nullptr));
  }

  // The raw answers of the air-conditioner queries, or None when the decoder refuses them (no
  // status-typed binary loaded).
  py::object ac_queries() {
    struct mode_answer {
      tolvane_mode_limits limits{};
      uint8_t speeds = 0, temp_min = 0xFF, temp_max = 0xFF;
    };
    mode_answer modes[5];
    uint8_t supported = 0, swing = 0, positions = 0, solo = 0;
    bool ok = true;
    {
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      ok = tolvane_ac_supported_modes(ctx_, &supported) == 0 &&
           tolvane_ac_supported_swing(ctx_, 0, &swing) == 0 &&
           tolvane_ac_supported_wind_direction(ctx_, &positions) == 0 &&
           tolvane_ac_solo_functions(ctx_, &solo) == 0;
      for (uint8_t m = 0; ok && m < 5; ++m) {
        ok = tolvane_ac_mode_limits(ctx_, m, &modes[m].limits) == 0 &&
             tolvane_ac_supported_wind_speeds(ctx_, m, &modes[m].speeds) == 0 &&
             tolvane_ac_temperature_range(ctx_, m, &modes[m].temp_min, &modes[m].temp_max) == 0;
      }
    }
    if (!ok) return py::none();
    py::list mode_list;
    for (const mode_answer& a : modes) {
      py::dict d;
      d["enabled"] = a.limits.enabled;
      d["speed_fixed"] = a.limits.speed_fixed;
      d["temp_fixed"] = a.limits.temp_fixed;
      d["allowed_temps"] = a.limits.allowed_temps;
      d["speeds"] = a.speeds;
      d["temp_min"] = a.temp_min;
      d["temp_max"] = a.temp_max;
      mode_list.append(d);
    }
    py::dict out;
    out["supported_modes"] = supported;
    out["modes"] = mode_list;
    out["swing_type"] = swing;
    out["wind_direction_positions"] = positions;
    out["solo_functions"] = solo;
    return out;
  }

  // A wanted state checked against what the loaded binary allows in its mode, as `tolvane
  // decode` checks its options (settle_ac_state, the settings named without dashes): the state
  // to send and whether the mode fixes the temperature and the wind speed; InvalidArgument with
  // the tool's sentence for what it refuses.
  std::tuple<status_tuple, bool, bool> settle(const status_tuple& wanted, bool temp_given,
                                              bool fan_given) {
    ac_status st = status_of(wanted);
    cli::ac_state_labels labels;
    std::optional<std::string> refused;
    {
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      try {
        labels = cli::settle_ac_state(ctx_, temp_given, fan_given, st, "");
      } catch (const cli::failure& f) {
        refused = f.message;
      }
    }
    if (refused) tolvane_python::raise_invalid_argument(*refused);
    return {status_tuple{st.power, st.temp, st.mode, st.wind_dir, st.wind_speed,
                         st.change_wind_direction},
            labels.temp_fixed, labels.fan_fixed};
  }

  // Recognition of captured durations (microseconds, mark first) against the loaded binary: the
  // package's Recognition once its recipe is set (else the raw result record as a dict), None
  // when the decoder refuses the call. The durations are integers 0 to 4294967295 (bool is not
  // one), as a buffer of integers or a sequence: anything else raises TypeError, for the caller
  // to find the culprit and say which. When the interpreter lock is released (see take_turn),
  // it is from the reading of a buffer's values to the result record.
  py::object recognize(const py::handle& captured, uint32_t absolute_us, uint32_t relative_pct,
                       uint32_t unit_ns) {
    capture_input input;
    if (!input.read(unwrapped(captured.ptr()))) throw py::error_already_set();
    const tolvane_tolerance tolerance{absolute_us, relative_pct, unit_ns};
    tolvane_recognition out{};
    uint8_t result = TOLVANE_RECOGNIZE_REFUSED;
    bool read = true;
    take_turn(recognize_rate_, input.size(), [&] {
      check_open();
      read = recognized(input, tolerance, out, result);
    });
    if (!read) throw py::type_error("durations must be ints 0 to 4294967295");
    return recorded(result, out);
  }

  // Several captures recognised one after another in one turn, the interpreter lock released
  // once when their captured durations together are long enough to gain by it: a list of what
  // recognize() returns for each.
  py::list recognize_many(const py::handle& captures, uint32_t absolute_us, uint32_t relative_pct,
                          uint32_t unit_ns) {
    PyObject* fast = PySequence_Fast(captures.ptr(), "captures must be an iterable");
    if (fast == nullptr) throw py::error_already_set();
    const py::object hold = py::reinterpret_steal<py::object>(fast);
    const auto n = size_t(PySequence_Fast_GET_SIZE(fast));
    std::vector<capture_input> inputs(n);
    for (size_t i = 0; i < n; ++i)
      if (!inputs[i].read(unwrapped(PySequence_Fast_GET_ITEM(fast, Py_ssize_t(i)))))
        throw py::error_already_set();
    const tolvane_tolerance tolerance{absolute_us, relative_pct, unit_ns};
    std::vector<tolvane_recognition> outs(n);
    std::vector<uint8_t> results(n, TOLVANE_RECOGNIZE_REFUSED);
    uint64_t durations = 0;
    for (const capture_input& i : inputs) durations += i.size();
    bool read = true;
    take_turn(recognize_rate_, durations, [&] {
      check_open();
      for (size_t i = 0; read && i < n; ++i)
        read = recognized(inputs[i], tolerance, outs[i], results[i]);
    });
    if (!read) throw py::type_error("durations must be ints 0 to 4294967295");
    PyObject* list = PyList_New(Py_ssize_t(n));
    if (list == nullptr) throw py::error_already_set();
    py::list records = py::reinterpret_steal<py::list>(list);
    for (size_t i = 0; i < n; ++i)
      PyList_SET_ITEM(list, Py_ssize_t(i), recorded(results[i], outs[i]).release().ptr());
    return records;
  }

  // Closes what the context holds and frees it; later calls raise.
  void close() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> turn(mutex_);
    if (ctx_ == nullptr) return;
    tolvane_ctx_free(ctx_);
    ctx_ = nullptr;
    bytes_.clear();
  }

  bool closed() const { return ctx_ == nullptr; }

  // How many calls released the interpreter lock, and the work a recognition of `durations`
  // captured durations and a batch of `presses` presses are expected to take (nanoseconds).
  uint64_t unlocked_calls() const { return unlocked_calls_; }
  uint64_t expected_recognition_ns(uint64_t durations) const {
    return recognize_rate_.expected_ns(durations);
  }
  uint64_t expected_presses_ns(uint64_t presses) const { return press_rate_.expected_ns(presses); }

  const signal_recipe* recipe() const { return recipe_ ? &*recipe_ : nullptr; }
  void set_recognition_recipe(recognition_recipe r) { recognition_ = std::move(r); }
  void set_recipe(signal_recipe r) { recipe_ = std::move(r); }

 private:
  // Runs `work` in the context's turn and teaches `rate` how long its `items` took. The
  // interpreter lock is kept when they are expected to take less than unlock_threshold_ns and
  // the context is free; otherwise it is released first, and taken back after the turn (a
  // thread never waits for the lock in its turn, so a thread that holds the lock and waits for
  // the turn waits for no one who waits for it). Called with the lock held.
  template <typename Work>
  void take_turn(work_rate& rate, uint64_t items, Work&& work) {
    const auto timed = [&] {
      const uint64_t began = now_ns();
      work();
      rate.learn(items, now_ns() - began);
    };
    if (rate.expected_ns(items) < unlock_threshold_ns.load(std::memory_order_relaxed) &&
        mutex_.try_lock()) {
      const std::lock_guard<std::mutex> turn(mutex_, std::adopt_lock);
      timed();
      return;
    }
    ++unlocked_calls_;  // with the lock held
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> turn(mutex_);
    timed();
  }

  // A capture as recognition reads it: a Signal of the package (its class in the press recipe)
  // stands for its durations, anything else for itself. Borrowed.
  PyObject* unwrapped(PyObject* captured) const {
    if (!recipe_ || Py_TYPE(captured) != recipe_->signal_type) return captured;
    PyObject* durations =
        *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(captured) + recipe_->offsets[2]);
    return durations != nullptr ? durations : captured;
  }

  // Recognises one capture, in the context's turn, with or without the interpreter lock; false
  // when a value of its buffer is out of range.
  bool recognized(capture_input& input, const tolvane_tolerance& tolerance,
                  tolvane_recognition& out, uint8_t& result) {
    const uint32_t* data = nullptr;
    uint32_t count = 0;
    if (!input.durations(data, count)) return false;
    result = tolvane_recognize(ctx_, data, count, &tolerance, &out);
    return true;
  }

  // A recognition's answer: the package's Recognition when its recipe is set, else the raw
  // record as a dict; None for a refused call.
  py::object recorded(uint8_t result, const tolvane_recognition& out) const {
    if (result == TOLVANE_RECOGNIZE_REFUSED || !recognition_) return record_of(result, out);
    PyObject* made = recognition_of(*recognition_, out);
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
  }

  // The result record as a dict, None for a refused call.
  static py::object record_of(uint8_t result, const tolvane_recognition& out) {
    if (result == TOLVANE_RECOGNIZE_REFUSED) return py::none();
    py::list matches;
    for (uint16_t i = 0; i < out.match_count && i < TOLVANE_RECOGNIZE_MAX_MATCHES; ++i) {
      const tolvane_match& m = out.matches[i];
      py::dict d;
      d["keys"] = std::vector<int>(
          m.keys, m.keys + std::min<uint8_t>(m.key_count, TOLVANE_RECOGNIZE_MAX_KEYS));
      d["toggle"] = m.toggle;
      d["function"] = m.function;
      d["power"] = m.power;
      d["mode"] = m.mode;
      d["temp"] = m.temp;
      d["wind_speed"] = m.wind_speed;
      d["swing"] = m.swing;
      d["wind_position"] = m.wind_position;
      d["unmodelled_bits"] = m.unmodelled_bits;
      d["frames"] = m.frames;
      d["first_frame"] = m.first_frame;
      d["copies"] = m.copies;
      d["max_deviation_us"] = m.max_deviation_us;
      matches.append(d);
    }
    py::dict r;
    r["result"] = out.result;
    r["kind"] = out.kind;
    r["frames"] = out.frames;
    r["cut_frames"] = out.cut_frames;
    r["more_matches"] = out.more_matches;
    r["mark_excess_us"] = out.mark_excess_us;
    r["matches"] = matches;
    return r;
  }

  void check_open() const {
    // A plain C++ exception: it is turned into a Python one once the lock is held again.
    if (ctx_ == nullptr) throw py::value_error("the context is closed");
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  uint16_t length() const { return uint16_t(bytes_.size()); }

  // The messages of an open of the kept bytes in a fresh context with a sink; with a press, the
  // messages of that press made after the open, without the open's.
  std::string replayed(const std::optional<std::pair<uint8_t, const ac_status*>>& press) {
    message_capture capture;
    if (capture.sink() == nullptr) return {};
    tolvane_ctx* fresh = tolvane_ctx_new(capture.sink());
    if (fresh == nullptr) return {};
    const bool opened = tolvane_open_binary(fresh, category_, sub_cate_, data(), length()) == 0;
    std::string text = capture.text();
    if (press) {
      const size_t open_part = text.size();
      text.clear();
      if (opened) {
        std::vector<uint16_t> scratch(IR_TIME_CAPACITY);
        (void)tolvane_decode(fresh, press->first, scratch.data(), press->second);
        text = capture.text();
        text.erase(0, std::min(open_part, text.size()));
      }
    }
    tolvane_ctx_free(fresh);
    return text;
  }

  uint16_t ir_time_[IR_TIME_CAPACITY] = {};  // the output of this context's presses
  std::string bytes_;                        // the loaded binary, for the replays
  uint8_t category_ = 0, sub_cate_ = 0;
  std::optional<signal_recipe> recipe_;
  std::optional<recognition_recipe> recognition_;
  tolvane_ctx* ctx_ = nullptr;
  std::mutex mutex_;
  work_rate recognize_rate_{250000};  // per captured duration
  work_rate press_rate_{500000};      // per press of press_many
  uint64_t unlocked_calls_ = 0;
};

// The Context class object, for the press path's check of its first argument.
PyTypeObject* context_type = nullptr;

// The context inside a Context instance; null, with a Python exception set, for anything else.
context* context_of(PyObject* self) {
  if (context_type == nullptr || PyObject_TypeCheck(self, context_type) == 0) {
    PyErr_SetString(PyExc_TypeError, "press needs a tolvane._tolvane.Context");
    return nullptr;
  }
  void* value = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder().value_ptr();
  if (value == nullptr) PyErr_SetString(PyExc_ValueError, "the context was never made");
  return static_cast<context*>(value);
}

// Context.press(key_code, state=None): one key press as a new array('H'), None when it yields
// nothing. Written against the interpreter's own calling convention: argument conversion through
// the general binding layer costs more than the press.
PyObject* context_press(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs < 1 || nargs > 2) {
    PyErr_SetString(PyExc_TypeError, "press(key_code, state=None) takes one or two arguments");
    return nullptr;
  }
  context* c = context_of(self);
  if (c == nullptr) return nullptr;
  const unsigned long key = PyLong_AsUnsignedLong(args[0]);
  if (key == static_cast<unsigned long>(-1) && PyErr_Occurred() != nullptr) return nullptr;
  if (key > 0xFF) {
    PyErr_SetString(PyExc_OverflowError, "a key code is 0 to 255");
    return nullptr;
  }
  ac_status st{};
  const ac_status* state = nullptr;
  if (nargs == 2 && args[1] != Py_None) {
    if (!status_from_tuple(args[1], st)) return nullptr;
    state = &st;
  }
  const uint16_t count = c->press(uint8_t(key), state);
  if (count == 0) {
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_NONE;
  }
  return durations_array(c->output(), count);
}

PyMethodDef context_press_def = {
    "press", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(context_press)),
    METH_FASTCALL,
    "press(key_code, state=None): one key press as a new array('H') of durations, None when it "
    "yields nothing (press_diagnostics tells why). state is (power, temp, mode, wind_dir, "
    "wind_speed, change_wind_direction). Keeps the interpreter lock: a press is shorter than its "
    "hand-off."};

// The recipe from the Remote's parts; the Signal class must keep its seven fields in slots.
signal_recipe recipe_of(const py::object& signal_class, const py::object& ac_state_class,
                        const py::dict& keys, bool is_ac, const py::object& default_state,
                        const py::object& token, const py::object& remote_name,
                        const py::object& carrier_hz, const py::object& unit_us) {
  static const char* const names[signal_recipe::FIELDS] = {
      "key", "key_name", "durations", "state", "remote_name", "carrier_hz", "unit_us"};
  signal_recipe r;
  if (PyType_Check(signal_class.ptr()) == 0) throw py::type_error("signal_class must be a class");
  r.signal_type = reinterpret_cast<PyTypeObject*>(signal_class.ptr());
  for (int i = 0; i < signal_recipe::FIELDS; ++i) {
    const py::object d = signal_class.attr(names[i]);
    if (Py_TYPE(d.ptr()) != &PyMemberDescr_Type)
      throw py::type_error(std::string("the Signal class keeps ") + names[i] + " out of a slot");
    const PyMemberDef* member = reinterpret_cast<PyMemberDescrObject*>(d.ptr())->d_member;
    if (member->type != T_OBJECT_EX)
      throw py::type_error(std::string("the Signal class's ") + names[i] + " is no object slot");
    r.offsets[i] = member->offset;
  }
  r.signal_class = signal_class;
  r.ac_state_class = ac_state_class;
  r.keys = keys;
  r.is_ac = is_ac;
  r.default_state = default_state;
  r.token = token;
  r.remote_name = remote_name;
  r.carrier_hz = carrier_hz;
  r.unit_us = unit_us;
  return r;
}

// A press the short way can make: the key's table entry (code, name, class), the state to show
// in the Signal, and what the decoder is given.
struct short_way {
  // Held, not borrowed: in a batch, the Remote's checks of later items may replace a key's
  // entry or a state's verdict.
  py::object entry;
  py::object state;
  uint8_t code = 0;
  bool has_status = false;
  ac_status status{};
};

// Whether a press takes the short way: a key in the recipe's table (given as the same class of
// object as then) and, for an air conditioner, None or a state of the plain AcState class. 1
// with `out` filled, 0 when it does not (nothing else done), -1 with a Python exception set.
int short_way_of(const signal_recipe& r, PyObject* key, PyObject* state, short_way& out) {
  PyObject* entry = PyDict_GetItemWithError(r.keys.ptr(), key);
  if (entry == nullptr) return PyErr_Occurred() != nullptr ? -1 : 0;
  if (!PyTuple_Check(entry) || PyTuple_GET_SIZE(entry) != 3 ||
      reinterpret_cast<PyObject*>(Py_TYPE(key)) != PyTuple_GET_ITEM(entry, 2))
    return 0;
  const unsigned long code = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(entry, 0));
  if (code > 0xFF) {
    PyErr_Clear();
    return 0;
  }
  out.entry = py::reinterpret_borrow<py::object>(entry);
  out.code = uint8_t(code);
  out.has_status = false;
  if (r.is_ac) {
    if (state == Py_None) state = r.default_state.ptr();
    if (reinterpret_cast<PyObject*>(Py_TYPE(state)) != r.ac_state_class.ptr()) return 0;
    // The Remote's verdict on this state, left by its long way: (token, records, state sent).
    // A verdict depends only on the state's values and the binary, so the last one read is kept.
    if (state != r.last_state.ptr()) {
      PyObject* settled = PyObject_GetAttr(state, r.settled_name.ptr());
      if (settled == nullptr) {
        PyErr_Clear();
        return 0;
      }
      const py::object hold = py::reinterpret_steal<py::object>(settled);
      if (!PyTuple_Check(settled) || PyTuple_GET_SIZE(settled) != 3 ||
          PyTuple_GET_ITEM(settled, 0) != r.token.ptr())
        return 0;
      // The two decoder records, packed by ac_records: [0] for every key but wind-fix, [1] for
      // it.
      PyObject* records = PyTuple_GET_ITEM(settled, 1);
      if (!PyBytes_CheckExact(records) ||
          PyBytes_GET_SIZE(records) != 2 * Py_ssize_t(sizeof(ac_status)))
        return 0;
      r.last_state = py::reinterpret_borrow<py::object>(state);
      r.last_records = py::reinterpret_borrow<py::object>(records);
      r.last_sent = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(settled, 2));
    }
    std::memcpy(
        &out.status,
        PyBytes_AS_STRING(r.last_records.ptr()) + (code == AC_KEY_WIND_FIX ? sizeof(ac_status) : 0),
        sizeof(ac_status));
    state = r.last_sent.ptr();  // the state sent
    out.has_status = true;
  } else if (state != Py_None) {
    return 0;
  }
  out.state = py::reinterpret_borrow<py::object>(state);
  return 1;
}

// The Signal of a press made the short way, its fields stored in its slots; the durations'
// reference passes to it. Null, with a Python exception set, when memory runs out.
PyObject* signal_of(const signal_recipe& r, const short_way& p, PyObject* durations) {
  PyObject* signal = r.signal_type->tp_alloc(r.signal_type, 0);
  if (signal == nullptr) {
    Py_DECREF(durations);
    return nullptr;
  }
  PyObject* const fields[signal_recipe::FIELDS] = {PyTuple_GET_ITEM(p.entry.ptr(), 0),
                                                   PyTuple_GET_ITEM(p.entry.ptr(), 1),
                                                   durations,
                                                   p.state.ptr(),
                                                   r.remote_name.ptr(),
                                                   r.carrier_hz.ptr(),
                                                   r.unit_us.ptr()};
  for (int i = 0; i < signal_recipe::FIELDS; ++i) {
    if (i != 2) Py_INCREF(fields[i]);
    *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(signal) + r.offsets[i]) = fields[i];
  }
  return signal;
}

// The short way of Remote.press: the Signal; Py_False when the press yields nothing; Py_None,
// with nothing pressed, when the press does not take the short way. A new reference, or null
// with a Python exception set.
PyObject* short_press(context& c, PyObject* key, PyObject* state) {
  const signal_recipe* r = c.recipe();
  if (r == nullptr || c.closed()) Py_RETURN_NONE;
  short_way p;
  const int taken = short_way_of(*r, key, state, p);
  if (taken < 0) return nullptr;
  if (taken == 0) Py_RETURN_NONE;
  const uint16_t count = c.press(p.code, p.has_status ? &p.status : nullptr);
  if (count == 0) {
    if (PyErr_Occurred() != nullptr) return nullptr;
    Py_RETURN_FALSE;
  }
  PyObject* durations = durations_array(c.output(), count);
  if (durations == nullptr) return nullptr;
  return signal_of(*r, p, durations);
}

// The key and state of one item of press_many: a (key, state) pair, or a key alone.
void item_parts(PyObject* item, PyObject*& key, PyObject*& state) {
  if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2) {
    key = PyTuple_GET_ITEM(item, 0);
    state = PyTuple_GET_ITEM(item, 1);
  } else {
    key = item;
    state = Py_None;
  }
}

// Remote.press_many(keys_and_states), installed by install_press: every press takes the short
// way (an item that does not yet is checked by the Remote's _press_check, which raises for a
// press it refuses and enters a new key in the table), then the decoder makes them one after
// another (context::press_many, which releases the interpreter lock for a long batch), and the
// Signals are made. A press that yields
// nothing is raised by _press_failed. Items that never take the short way (a subclass of AcState)
// send the whole batch through the Remote's _press_many_checked.
PyObject* remote_press_many(PyObject* self, PyObject* items) {
  static PyObject* ctx_name = PyUnicode_InternFromString("_ctx");
  static PyObject* check_name = PyUnicode_InternFromString("_press_check");
  static PyObject* checked_name = PyUnicode_InternFromString("_press_many_checked");
  static PyObject* failed_name = PyUnicode_InternFromString("_press_failed");
  PyObject* list = PySequence_List(items);
  if (list == nullptr) return nullptr;
  const py::object hold = py::reinterpret_steal<py::object>(list);
  const py::object ctx = py::reinterpret_steal<py::object>(PyObject_GetAttr(self, ctx_name));
  if (!ctx) return nullptr;
  context* c = context_of(ctx.ptr());
  if (c == nullptr) return nullptr;
  const signal_recipe* r = c->recipe();
  if (r == nullptr || c->closed())
    return PyObject_CallMethodObjArgs(self, checked_name, list, nullptr);
  const Py_ssize_t n = PyList_GET_SIZE(list);
  std::vector<short_way> ways(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* key = nullptr;
    PyObject* state = nullptr;
    item_parts(PyList_GET_ITEM(list, i), key, state);
    int taken = short_way_of(*r, key, state, ways[size_t(i)]);
    if (taken == 0) {
      PyObject* checked = PyObject_CallMethodObjArgs(self, check_name, key, state, nullptr);
      if (checked == nullptr) return nullptr;
      Py_DECREF(checked);
      taken = short_way_of(*r, key, state, ways[size_t(i)]);
    }
    if (taken < 0) return nullptr;
    if (taken == 0) return PyObject_CallMethodObjArgs(self, checked_name, list, nullptr);
  }
  std::vector<std::pair<uint8_t, std::optional<ac_status>>> presses;
  presses.reserve(size_t(n));
  for (const short_way& w : ways)
    presses.emplace_back(w.code, w.has_status ? std::optional<ac_status>(w.status) : std::nullopt);
  std::vector<uint16_t> words;
  std::vector<uint16_t> counts;
  try {
    c->press_many(presses, words, counts);
  } catch (const py::value_error&) {  // closed by another thread meanwhile
    return PyObject_CallMethodObjArgs(self, checked_name, list, nullptr);
  }
  PyObject* out = PyList_New(n);
  if (out == nullptr) return nullptr;
  const py::object result = py::reinterpret_steal<py::object>(out);
  size_t at = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    const uint16_t count = counts[size_t(i)];
    if (count == 0) {
      PyObject* key = nullptr;
      PyObject* state = nullptr;
      item_parts(PyList_GET_ITEM(list, i), key, state);
      return PyObject_CallMethodObjArgs(self, failed_name, key, state, nullptr);
    }
    PyObject* durations = durations_array(words.data() + at, count);
    if (durations == nullptr) return nullptr;
    at += count;
    PyObject* signal = signal_of(*r, ways[size_t(i)], durations);
    if (signal == nullptr) return nullptr;
    PyList_SET_ITEM(out, i, signal);
  }
  return result.inc_ref().ptr();
}

PyMethodDef remote_press_many_def = {"press_many", remote_press_many, METH_O, nullptr};

// Remote.press(key, state=None), installed on the Remote class by install_press: the short way
// when it applies, else the Remote's own _press_checked (every check, then the press), and
// _press_failed for a press that yields nothing. The Remote's decoder context is its _ctx.
// The key and state of a call press(key, state=None); false, with TypeError set, for any other
// arguments.
bool press_arguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject*& key,
                     PyObject*& state) {
  static PyObject* state_name = PyUnicode_InternFromString("state");
  key = nullptr;
  state = Py_None;
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  if (nargs >= 1) key = args[0];
  if (nargs == 2) state = args[1];
  bool bad = nargs < 1 || nargs + keywords > 2;
  for (Py_ssize_t i = 0; !bad && i < keywords; ++i) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, i);
    if (PyUnicode_Compare(name, state_name) == 0) {
      state = args[nargs + i];
    } else if (key == nullptr && PyUnicode_CompareWithASCIIString(name, "key") == 0) {
      key = args[nargs + i];
    } else {
      bad = true;
    }
  }
  if (bad || key == nullptr) {
    PyErr_SetString(PyExc_TypeError, "press(key, state=None) takes a key and an optional state");
    return false;
  }
  return true;
}

// What short_press answered, finished: the Signal, or the Remote's long way (_press_checked)
// for Py_None and its _press_failed for Py_False. `remote` is a new reference.
PyObject* press_finished(PyObject* signal, PyObject* remote, PyObject* key, PyObject* state) {
  static PyObject* checked_name = PyUnicode_InternFromString("_press_checked");
  static PyObject* failed_name = PyUnicode_InternFromString("_press_failed");
  if (signal != Py_None && signal != Py_False) {
    Py_DECREF(remote);
    return signal;
  }
  PyObject* way = signal == Py_None ? checked_name : failed_name;
  Py_DECREF(signal);
  PyObject* out = PyObject_CallMethodObjArgs(remote, way, key, state, nullptr);
  Py_DECREF(remote);
  return out;
}

// Remote.press(key, state=None), installed on the Remote class by install_press: the short way
// when it applies, else the Remote's own _press_checked (every check, then the press), and
// _press_failed for a press that yields nothing. The Remote's decoder context is its _ctx.
PyObject* remote_press(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static PyObject* ctx_name = PyUnicode_InternFromString("_ctx");
  PyObject* key = nullptr;
  PyObject* state = nullptr;
  if (!press_arguments(args, nargs, kwnames, key, state)) return nullptr;
  PyObject* ctx = PyObject_GetAttr(self, ctx_name);
  if (ctx == nullptr) return nullptr;
  context* c = context_of(ctx);
  PyObject* signal = c == nullptr ? nullptr : short_press(*c, key, state);
  Py_DECREF(ctx);
  if (signal == nullptr) return nullptr;
  Py_INCREF(self);
  return press_finished(signal, self, key, state);
}

// The documentation of Remote.press and Remote.press_many, filled in by install_press from the
// Python methods they replace.
std::string remote_press_doc;
std::string remote_press_many_doc;
PyMethodDef remote_press_def = {
    "press", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(remote_press)),
    METH_FASTCALL | METH_KEYWORDS, nullptr};

cli::conversion conversion_of(uint32_t carrier_hz, double unit_us) {
  return cli::conversion{carrier_hz, unit_us};
}

// (key_code, state or None, durations, temperature fixed, wind speed fixed) presses for the JSON
// writer.
using json_press =
    std::tuple<uint8_t, std::optional<status_tuple>, std::vector<uint16_t>, bool, bool>;
// (key_name, durations) presses for the LIRC writer.
using lirc_press = std::tuple<std::string, std::vector<uint16_t>>;

}  // namespace

PYBIND11_MODULE(_tolvane, m) {
  m.doc() =
      "Low-level bindings of the tolvane decoder: decoder contexts over the re-entrant C API, "
      "and the emitter formats shared with the tolvane tool. Use the tolvane package instead.";

  // The package's exceptions. FormatError is also a ValueError: a duration that a format cannot
  // hold, a carrier out of range.
  static py::handle tolvane_error(PyErr_NewExceptionWithDoc(
      "tolvane._tolvane.TolvaneError", "Base of the errors the tolvane package raises.", nullptr,
      nullptr));
  const py::tuple format_bases = py::make_tuple(tolvane_error, py::handle(PyExc_ValueError));
  static py::handle format_error(PyErr_NewExceptionWithDoc(
      "tolvane._tolvane.FormatError", "A signal that an output format cannot hold.",
      format_bases.ptr(), nullptr));
  m.add_object("TolvaneError", tolvane_error);
  m.add_object("FormatError", format_error);
  // NOLINTNEXTLINE(performance-unnecessary-value-param): the signature pybind11 asks for
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const cli::failure& f) {
      PyErr_SetString(format_error.ptr(), f.message.c_str());
    }
  });

  m.def(
      "install_press",
      [](const py::object& remote_class) {
        if (PyType_Check(remote_class.ptr()) == 0) throw py::type_error("a class is needed");
        static bool installed = false;
        if (installed) return;
        // The signature line first, as the interpreter reads it for inspect.signature and help.
        remote_press_doc = "press($self, /, key, state=None)\n--\n\n" +
                           std::string(py::str(remote_class.attr("press").attr("__doc__")));
        remote_press_def.ml_doc = remote_press_doc.c_str();
        remote_press_many_doc =
            "press_many($self, keys_and_states, /)\n--\n\n" +
            std::string(py::str(remote_class.attr("press_many").attr("__doc__")));
        remote_press_many_def.ml_doc = remote_press_many_doc.c_str();
        for (PyMethodDef* def : {&remote_press_def, &remote_press_many_def}) {
          PyObject* method =
              PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(remote_class.ptr()), def);
          if (method == nullptr) throw py::error_already_set();
          remote_class.attr(def->ml_name) = py::reinterpret_steal<py::object>(method);
        }
        installed = true;
      },
      py::arg("remote_class"),
      "Replaces the class's press and press_many methods by the module's, which press keys seen "
      "before without leaving C and call the class's _press_checked, _press_check, "
      "_press_many_checked and _press_failed otherwise.");

  m.def(
      "ac_records",
      [](const std::tuple<status_tuple, status_tuple>& records) {
        const ac_status both[2] = {status_of(std::get<0>(records)),
                                   status_of(std::get<1>(records))};
        return py::bytes(reinterpret_cast<const char*>(both), sizeof both);
      },
      py::arg("records"),
      "Two decoder records (for every key but wind-fix, and for wind-fix) packed as the short way "
      "of Remote.press reads them.");

  m.attr("IR_TIME_CAPACITY") = IR_TIME_CAPACITY;
  m.attr("CARRIER_MIN_HZ") = cli::CARRIER_MIN_HZ;
  m.attr("CARRIER_MAX_HZ") = cli::CARRIER_MAX_HZ;
  m.def("version", &dec_version, "The decoder's version text.");
  m.def("key_code_max", &dec_key_code_max, py::arg("category"),
        "Number of key codes of a category (0 outside 1 to 14).");
  m.def(
      "guess_kind",
      [](const py::bytes& data) {
        const std::string s = data;
        const std::vector<uint8_t> bytes(s.begin(), s.end());
        uint8_t sub_cate = 0;
        const cli::binary_kind kind = cli::guess_kind(bytes, sub_cate);
        const char* name = kind == cli::binary_kind::status_typed    ? "status_typed"
                           : kind == cli::binary_kind::command_typed ? "command_typed"
                                                                     : "unknown";
        return std::make_tuple(std::string(name), sub_cate);
      },
      py::arg("data"),
      "The kind of a binary told from its bytes, as the tool tells it: (kind, sub_cate), kind one "
      "of 'status_typed', 'command_typed', 'unknown'; sub_cate is 1 or 2 for command-typed.");

  py::class_<context> context_class(
      m, "Context",
      "One silent decoder context; presses keep the interpreter lock, recognitions and batches "
      "of presses release it when their expected work reaches unlock_threshold_ns(), opens "
      "release it; calls take turns per context.");
  context_class.def(py::init<>())
      .def("open", &context::open, py::arg("data"), py::arg("category"), py::arg("sub_cate"),
           "Opens a binary: (accepted, the decoder's diagnostics of the open).")
      .def(
          "press_many",
          [](context& c, const std::vector<std::tuple<uint8_t, std::optional<status_tuple>>>& ps) {
            std::vector<std::pair<uint8_t, std::optional<ac_status>>> presses;
            presses.reserve(ps.size());
            for (const auto& [key_code, state] : ps)
              presses.emplace_back(
                  key_code, state ? std::optional<ac_status>(status_of(*state)) : std::nullopt);
            std::vector<uint16_t> words;
            std::vector<uint16_t> counts;
            c.press_many(presses, words, counts);
            py::list out;  // None from the first press that yields nothing on
            for (size_t i = 0; i < ps.size(); ++i) out.append(py::none());
            size_t at = 0;
            for (size_t i = 0; i < counts.size(); ++i) {
              if (counts[i] == 0) {
                out[i] = py::none();
                continue;
              }
              PyObject* a = durations_array(words.data() + at, counts[i]);
              if (a == nullptr) throw py::error_already_set();
              out[i] = py::reinterpret_steal<py::object>(a);
              at += counts[i];
            }
            return out;
          },
          py::arg("presses"),
          "Presses one after another (the interpreter lock released for a long batch): a list "
          "with an array('H') per (key_code, state or None) press; the first press that yields "
          "nothing ends the batch, and it and the rest are None.")
      .def(
          "set_signal_recipe",
          [](context& c, const py::object& signal_class, const py::object& ac_state_class,
             const py::dict& keys, bool is_ac, const py::object& default_state,
             const py::object& token, const py::object& remote_name, const py::object& carrier_hz,
             const py::object& unit_us) {
            c.set_recipe(recipe_of(signal_class, ac_state_class, keys, is_ac, default_state, token,
                                   remote_name, carrier_hz, unit_us));
          },
          py::arg("signal_class"), py::arg("ac_state_class"), py::arg("keys"), py::arg("is_ac"),
          py::arg("default_state"), py::arg("token"), py::arg("remote_name"), py::arg("carrier_hz"),
          py::arg("unit_us"),
          "What the short way of Remote.press needs: the Signal class (its fields in slots), the "
          "AcState class, the table key -> (code, name, key class), the kind, the default state, "
          "the token of the Remote's verdicts (AcState._settled) and the fields every Signal "
          "shares.")
      .def(
          "set_recognition_recipe",
          [](context& c, const py::object& recognition_class, const py::object& press_class,
             const py::object& state_class, const py::tuple& modes, const py::tuple& fans,
             const py::tuple& functions, const py::tuple& results, bool is_ac) {
            c.set_recognition_recipe(recognition_recipe_of(recognition_class, press_class,
                                                           state_class, modes, fans, functions,
                                                           results, is_ac));
          },
          py::arg("recognition_class"), py::arg("press_class"), py::arg("state_class"),
          py::arg("modes"), py::arg("fans"), py::arg("functions"), py::arg("results"),
          py::arg("is_ac"),
          "Makes recognize and recognize_many answer with instances of the classes (Recognition, "
          "RecognizedPress, RecognizedState, their fields in slots) rather than dicts, their "
          "names from the tables (results: the result names by number).")
      .def("press_diagnostics", &context::press_diagnostics, py::arg("key_code"),
           py::arg("state") = py::none(),
           "The decoder's messages about a press that yields nothing: those of the same press "
           "on a freshly opened binary.")
      .def("settle", &context::settle, py::arg("state"), py::arg("temp_given"),
           py::arg("fan_given"),
           "The state to send for a wanted one (power, temp, mode, wind_dir, wind_speed, "
           "change_wind_direction), checked as `tolvane decode` checks its options: (state, "
           "temperature fixed, wind speed fixed); InvalidArgument for what it refuses.")
      .def("ac_queries", &context::ac_queries,
           "The air-conditioner query answers as a dict, None when they are refused.")
      .def("recognize", &context::recognize, py::arg("durations"), py::arg("absolute_us"),
           py::arg("relative_pct"), py::arg("unit_ns"),
           "Recognises captured durations (a sequence of ints, microseconds, mark first), the "
           "interpreter lock released for a long capture: the result record as a dict, None "
           "when the decoder refuses the call; TypeError for a duration that is not an int 0 to "
           "4294967295.")
      .def("recognize_many", &context::recognize_many, py::arg("captures"), py::arg("absolute_us"),
           py::arg("relative_pct"), py::arg("unit_ns"),
           "recognize() of several captures in one turn, the interpreter lock released once "
           "when they are long together: a list of its answers.")
      .def("close", &context::close, "Closes the loaded binary and frees the context.")
      .def_property_readonly("closed", &context::closed)
      .def_property_readonly("unlocked_calls", &context::unlocked_calls,
                             "How many recognitions and batches of presses released the "
                             "interpreter lock.")
      .def("expected_recognition_ns", &context::expected_recognition_ns, py::arg("durations"),
           "The nanoseconds a recognition of so many captured durations is expected to take, "
           "as learned from this context's recognitions.")
      .def("expected_presses_ns", &context::expected_presses_ns, py::arg("presses"),
           "The nanoseconds a batch of so many presses is expected to take, as learned from this "
           "context's batches.");
  m.def(
      "unlock_threshold_ns", [] { return unlock_threshold_ns.load(std::memory_order_relaxed); },
      "The expected work, in nanoseconds, from which a recognition or a batch of presses "
      "releases the interpreter lock.");
  m.def(
      "set_unlock_threshold_ns",
      [](uint64_t ns) { return unlock_threshold_ns.exchange(ns, std::memory_order_relaxed); },
      py::arg("ns"),
      "Sets the expected work from which calls release the interpreter lock (0: always; a huge "
      "value: never) for every context; the previous value. For measurements and tests.");
  context_type = reinterpret_cast<PyTypeObject*>(context_class.ptr());
  for (PyMethodDef* def : {&context_press_def}) {
    PyObject* method = PyDescr_NewMethod(context_type, def);
    if (method == nullptr) throw py::error_already_set();
    context_class.attr(def->ml_name) = py::reinterpret_steal<py::object>(method);
  }

  // ---- Writers: the same functions as `tolvane decode --format ...` ----
  m.def("encode_raw", &cli::encode_raw, py::arg("durations"),
        "The durations as '9000, 4500, 560, ...'.");
  m.def(
      "encode_json",
      [](const std::vector<json_press>& presses) {
        std::vector<cli::press> ps;
        for (const json_press& p : presses) {
          cli::press one;
          one.key_code = std::get<0>(p);
          if (std::get<1>(p)) one.state = status_of(*std::get<1>(p));
          one.durations = std::get<2>(p);
          one.temp_fixed = std::get<3>(p);
          one.fan_fixed = std::get<4>(p);
          ps.push_back(std::move(one));
        }
        return cli::encode_json(ps);
      },
      py::arg("presses"),
      "One JSON object per press ((key_code, state or None, durations, temperature fixed, wind "
      "speed fixed): a setting the mode fixes reads \"fixed\" in the state); several make an "
      "array.");
  m.def(
      "encode_pronto",
      [](const std::vector<uint16_t>& durations, uint32_t carrier_hz, double unit_us) {
        return cli::encode_pronto(durations, conversion_of(carrier_hz, unit_us));
      },
      py::arg("durations"), py::arg("carrier_hz"), py::arg("unit_us"), "Learned Pronto hex.");
  m.def(
      "encode_broadlink",
      [](const std::vector<uint16_t>& durations, double unit_us) {
        return cli::encode_broadlink(durations, conversion_of(38000, unit_us));
      },
      py::arg("durations"), py::arg("unit_us"), "The Broadlink IR packet in base64.");
  m.def(
      "encode_lirc",
      [](const std::string& remote_name, const std::vector<lirc_press>& presses,
         uint32_t carrier_hz, double unit_us) {
        std::vector<cli::press> ps;
        for (const lirc_press& p : presses) {
          cli::press one;
          one.key_name = std::get<0>(p);
          one.durations = std::get<1>(p);
          ps.push_back(std::move(one));
        }
        return cli::encode_lirc(remote_name, ps, conversion_of(carrier_hz, unit_us));
      },
      py::arg("remote_name"), py::arg("presses"), py::arg("carrier_hz"), py::arg("unit_us"),
      "A LIRC remote block with one raw code per (key_name, durations) press.");

  // ---- Readers: the tool's strict readers; None when the text is not of the format ----
  m.def("decode_raw", &cli::decode_raw, py::arg("text"));
  m.def("decode_json", &cli::decode_json, py::arg("text"));
  m.def(
      "decode_pronto",
      [](const std::string& text) -> py::object {
        const std::optional<cli::pronto_code> c = cli::decode_pronto(text);
        if (!c) return py::none();
        return py::make_tuple(c->frequency_word, c->once, c->repeat);
      },
      py::arg("text"), "(frequency word, once, repeat) in carrier periods.");
  m.def(
      "decode_broadlink",
      [](const std::string& text) -> py::object {
        const std::optional<cli::broadlink_packet> p = cli::decode_broadlink(text);
        if (!p) return py::none();
        return py::make_tuple(p->repeat, p->ticks, p->size);
      },
      py::arg("text"), "(repeat, ticks, packet size).");
  m.def(
      "decode_lirc",
      [](const std::string& text) -> py::object {
        const std::optional<cli::lirc_remote> r = cli::decode_lirc(text);
        if (!r) return py::none();
        py::list codes;
        for (const cli::lirc_code& c : r->codes)
          codes.append(py::make_tuple(c.name, c.durations_us));
        return py::make_tuple(r->name, r->frequency, r->gap, codes);
      },
      py::arg("text"), "(name, frequency, gap, [(code name, durations in us)]).");
  m.def(
      "parse_card",
      [](const std::string& text, const std::string& name) {
        const cli::remote_card c = cli::parse_card(text, name);
        py::dict d;
        d["category"] = c.category ? py::cast(int(*c.category)) : py::none();
        d["sub_cate"] = c.sub_cate ? py::cast(int(*c.sub_cate)) : py::none();
        d["carrier_hz"] = c.carrier_hz ? py::cast(*c.carrier_hz) : py::none();
        d["duty_cycle_percent"] =
            c.duty_cycle_percent ? py::cast(*c.duty_cycle_percent) : py::none();
        d["unit_us"] = c.unit_us ? py::cast(*c.unit_us) : py::none();
        d["brand"] = c.brand;
        d["model"] = c.model;
        py::dict keys;
        for (const auto& [code, key_name] : c.keys) keys[py::int_(code)] = key_name;
        d["keys"] = keys;
        d["notes"] = c.notes;
        return d;
      },
      py::arg("text"), py::arg("name"),
      "Reads a remote card as the tool reads it; raises FormatError with the tool's one line "
      "for a malformed card.");
  m.def("card_path_for", &cli::card_path_for, py::arg("binary_path"),
        "The card's file name for a binary: the binary's own name with .json added.");
  m.def("pronto_frequency_word", &cli::pronto_frequency_word, py::arg("carrier_hz"));
  m.def("broadlink_ticks_to_us", &cli::broadlink_ticks_to_us, py::arg("ticks"));

  // ---- The tool's learners and catalogue (tool.cpp) ----
  tolvane_python::add_tool(m);
}
