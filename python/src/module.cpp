// The extension module tolvane._tolvane: decoder contexts over the re-entrant C API, and the
// tool's emitter formats and kind guessing (the tolvane_formats library), for the Python layer in
// tolvane/ to build its classes on.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "formats/card.h"
#include "formats/formats.h"
#include "formats/kind.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace py = pybind11;

namespace {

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

// One decoder context with its own diagnostics sink: an in-memory stream that grows as needed,
// rewound before each call so that each call's messages can be read back on their own (the
// buffer keeps the size of the longest call's messages: a few hundred bytes to a few KiB). The
// calls of one context take turns (the decoder allows one thread at a time per context); different
// contexts run at once, with the interpreter lock released.
class context {
 public:
  context() {
    sink_ = open_memstream(&buffer_, &buffer_size_);
    if (sink_ == nullptr) throw std::bad_alloc();
    ctx_ = tolvane_ctx_new(sink_);
    if (ctx_ == nullptr) {
      release_sink();
      throw std::bad_alloc();
    }
  }
  ~context() {
    tolvane_ctx_free(ctx_);
    release_sink();
  }
  context(const context&) = delete;
  context& operator=(const context&) = delete;

  // Opens the bytes; returns (accepted, diagnostics of the open).
  std::tuple<bool, std::string> open(const std::string& bytes, uint8_t category, uint8_t sub_cate) {
    if (bytes.size() > 0xFFFF) throw py::value_error("a binary holds at most 65535 bytes");
    bool accepted = false;
    std::string diagnostics;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      tolvane_close(ctx_);  // whatever an earlier open left: one binary per context
      begin();
      accepted = tolvane_open_binary(ctx_, category, sub_cate,
                                     reinterpret_cast<const uint8_t*>(bytes.data()),
                                     uint16_t(bytes.size())) == 0;
      diagnostics = captured();
      if (!accepted) tolvane_close(ctx_);  // a failed open is closed too
    }
    return {accepted, diagnostics};
  }

  // One key press: (durations as native 16-bit words, diagnostics when nothing was produced).
  std::tuple<py::bytes, std::string> decode(uint8_t key_code, std::optional<status_tuple> state) {
    uint16_t count = 0;
    uint16_t ir_time[IR_TIME_CAPACITY];  // this call's own: the bytes are made after the turn
    std::string diagnostics;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      ac_status st{};
      if (state) st = status_of(*state);
      begin();
      count = tolvane_decode(ctx_, key_code, ir_time, state ? &st : nullptr);
      if (count == 0) diagnostics = captured();
    }
    return {py::bytes(reinterpret_cast<const char*>(ir_time), size_t(count) * 2), diagnostics};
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
      py::gil_scoped_release unlocked;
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

  // Recognition of captured durations (microseconds, mark first) against the loaded binary: the
  // raw result record as a dict, None when the decoder refuses the call.
  py::object recognize(const std::vector<uint32_t>& durations, uint32_t absolute_us,
                       uint32_t relative_pct, uint32_t unit_ns) {
    const tolvane_tolerance tolerance{absolute_us, relative_pct, unit_ns};
    tolvane_recognition out{};
    uint8_t result = TOLVANE_RECOGNIZE_REFUSED;
    const uint32_t none = 0;  // an empty capture still passes a pointer
    {
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> turn(mutex_);
      check_open();
      result = tolvane_recognize(ctx_, durations.empty() ? &none : durations.data(),
                                 uint32_t(durations.size()), &tolerance, &out);
    }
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

  // Closes what the context holds and frees it; later calls raise.
  void close() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> turn(mutex_);
    if (ctx_ == nullptr) return;
    tolvane_ctx_free(ctx_);
    ctx_ = nullptr;
  }

  bool closed() const { return ctx_ == nullptr; }

 private:
  void check_open() const {
    // A plain C++ exception: it is turned into a Python one once the lock is held again.
    if (ctx_ == nullptr) throw py::value_error("the context is closed");
  }
  void begin() { std::rewind(sink_); }
  std::string captured() {
    // The flush makes buffer_ and buffer_size_ current; the position is the end of this call's
    // messages, earlier and longer ones lying beyond it.
    if (std::fflush(sink_) != 0 || buffer_ == nullptr) return {};
    const long n = std::ftell(sink_);
    if (n <= 0) return {};
    return std::string(buffer_, std::min(size_t(n), buffer_size_));
  }
  void release_sink() {
    (void)std::fclose(sink_);  // a memory stream: nothing to lose
    std::free(buffer_);
  }

  char* buffer_ = nullptr;
  size_t buffer_size_ = 0;
  FILE* sink_ = nullptr;
  tolvane_ctx* ctx_ = nullptr;
  std::mutex mutex_;
};

cli::conversion conversion_of(uint32_t carrier_hz, double unit_us) {
  return cli::conversion{carrier_hz, unit_us};
}

// (key_code, state or None, durations) presses for the JSON writer.
using json_press = std::tuple<uint8_t, std::optional<status_tuple>, std::vector<uint16_t>>;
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

  py::class_<context>(m, "Context",
                      "One decoder context with its own diagnostics sink; calls release the "
                      "interpreter lock and take turns per context.")
      .def(py::init<>())
      .def("open", &context::open, py::arg("data"), py::arg("category"), py::arg("sub_cate"),
           "Opens a binary: (accepted, the decoder's diagnostics of the open).")
      .def("decode", &context::decode, py::arg("key_code"), py::arg("state") = py::none(),
           "One key press: (durations as native unsigned 16-bit words, diagnostics when nothing "
           "was produced). state is (power, temp, mode, wind_dir, wind_speed, "
           "change_wind_direction).")
      .def("ac_queries", &context::ac_queries,
           "The air-conditioner query answers as a dict, None when they are refused.")
      .def("recognize", &context::recognize, py::arg("durations"), py::arg("absolute_us"),
           py::arg("relative_pct"), py::arg("unit_ns"),
           "Recognises captured durations (microseconds, mark first): the result record as a "
           "dict, None when the decoder refuses the call.")
      .def("close", &context::close, "Closes the loaded binary and frees the context.")
      .def_property_readonly("closed", &context::closed);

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
          ps.push_back(std::move(one));
        }
        return cli::encode_json(ps);
      },
      py::arg("presses"),
      "One JSON object per press ((key_code, state or None, durations)); several make an array.");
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
}
