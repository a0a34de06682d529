// The extension module's part that runs the tool's own code, for tolvane.learn and
// tolvane.Catalog: the learn subcommand run as the tool runs it (its report captured rather than
// printed), and the catalogue functions behind `tolvane catalog` (build, search, identify). The
// interpreter lock is released while they work.
#include <pybind11/stl.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/identify.h"
#include "commands/commands.h"
#include "commands/options.h"
#include "commands/recognize.h"
#include "results.h"
#include "support/failure.h"
#include "support/files.h"

namespace tolvane_python {

namespace {

// The module's exceptions for the tool's failures: a usage error (a value that is not one of an
// option's choices) is an InvalidArgument, anything else the error of the job.
PyObject* invalid_argument = nullptr;
PyObject* learn_error = nullptr;
PyObject* catalog_error = nullptr;

// Runs `work` with the interpreter lock released; a failure of the tool (or any other C++
// exception) is kept and raised as a Python exception once the lock is held again, a usage
// error as InvalidArgument and anything else as `error`.
template <typename Work>
void unlocked_tool_work(PyObject* error, Work&& work) {
  std::optional<cli::failure> failed;
  {
    py::gil_scoped_release unlocked;
    try {
      work();
    } catch (const cli::failure& f) {
      failed = f;
    } catch (const std::bad_alloc&) {
      failed = cli::failure{"out of memory"};
    } catch (const std::exception& e) {
      failed = cli::failure{e.what()};
    }
  }
  if (!failed) return;
  PyErr_SetString(failed->exit_code == cli::USAGE_EXIT_CODE ? invalid_argument : error,
                  failed->message.c_str());
  throw py::error_already_set();
}

// `tolvane ARGS...` with the learn subcommand alone, in this process: (exit status, what it
// printed on standard output, its one-line message when it failed). Nothing is printed.
py::tuple run_learn(const std::vector<std::string>& args) {
  int status = 0;
  std::string out;
  std::string message;
  {
    py::gil_scoped_release unlocked;
    const cli::standard_output_capture capture;
    try {
      CLI::App app{"tolvane"};
      app.require_subcommand(1);
      cli::register_learn(app);
      std::vector<std::string> words = {"tolvane"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<const char*> argv;
      argv.reserve(words.size());
      for (const std::string& w : words) argv.push_back(w.c_str());
      app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
      status = e.get_exit_code() == 0 ? 0 : cli::USAGE_EXIT_CODE;
      message = e.what();
    } catch (const cli::failure& f) {
      status = f.exit_code;
      message = f.message;
    } catch (const std::bad_alloc&) {
      status = 1;
      message = "out of memory";
    } catch (const std::exception& e) {
      status = 1;
      message = e.what();
    }
    out = capture.text();
  }
  return py::make_tuple(status, out, message);
}

// A catalogue opened once: its list of remotes (index.json) and its index of frames (index.bin),
// kept for every search and identification.
class catalog {
 public:
  explicit catalog(std::string dir) : dir_(std::move(dir)) {
    unlocked_tool_work(catalog_error, [&] {
      remotes_ = cli::read_catalog_remotes(dir_);
      index_ = cli::load_catalog_index(dir_);
    });
  }

  void set_recognition_recipe(const py::object& recognition_class, const py::object& press_class,
                              const py::object& state_class, const py::tuple& modes,
                              const py::tuple& fans, const py::tuple& functions,
                              const py::tuple& results) {
    ac_ = recognition_recipe_of(recognition_class, press_class, state_class, modes, fans, functions,
                                results, true);
    command_ = recognition_recipe_of(recognition_class, press_class, state_class, modes, fans,
                                     functions, results, false);
  }

  // The remotes of which every word is found (search_catalog), each as a dict with the members
  // of `tolvane catalog search --json`.
  py::list search(const std::vector<std::string>& words) const {
    std::vector<cli::catalog_remote> found;
    unlocked_tool_work(catalog_error, [&] { found = cli::search_catalog(remotes_, words); });
    py::list out;
    for (const cli::catalog_remote& r : found) out.append(remote_dict(r));
    return out;
  }

  // Every remote of the catalogue, as search gives them.
  py::list remotes() const {
    py::list out;
    for (const cli::catalog_remote& r : remotes_) out.append(remote_dict(r));
    return out;
  }

  // The binaries that send the capture, best first (identify_signal): a list of (file, remote,
  // button, Recognition), and the sentences about binaries passed over.
  py::tuple identify(const std::vector<uint32_t>& durations, uint32_t aeps, uint32_t eps) const {
    if (!ac_ || !command_) throw py::type_error("the catalogue's recognition recipe is not set");
    std::vector<cli::file_recognition> matched;
    std::vector<std::string> warnings;
    const tolvane_tolerance tol{aeps, eps, 1000};
    unlocked_tool_work(catalog_error, [&] {
      matched = cli::identify_signal(dir_, index_, durations, tol, warnings);
    });
    py::list out;
    for (const cli::file_recognition& f : matched) {
      PyObject* r = recognition_of(f.category == REMOTE_CATEGORY_AC ? *ac_ : *command_, f.result);
      if (r == nullptr) throw py::error_already_set();
      out.append(py::make_tuple(f.file, f.remote, f.button, py::reinterpret_steal<py::object>(r)));
    }
    return py::make_tuple(out, warnings);
  }

  const std::string& dir() const { return dir_; }

 private:
  static py::dict remote_dict(const cli::catalog_remote& r) {
    py::list buttons;
    for (const cli::catalog_remote::button& b : r.buttons) {
      py::dict d;
      d["name"] = b.name;
      d["normalised"] = b.normalised.empty() ? py::object(py::none()) : py::str(b.normalised);
      d["binary"] = b.binary;
      d["key_code"] = b.key_code;
      buttons.append(d);
    }
    py::dict d;
    d["folder"] = r.folder;
    d["brand"] = r.brand;
    d["model"] = r.model;
    d["kind"] = r.kind;
    d["source"] = r.source;
    d["licence"] = r.licence;
    d["binaries"] = r.binaries;
    d["buttons"] = buttons;
    return d;
  }

  std::string dir_;
  std::vector<cli::catalog_remote> remotes_;
  cli::catalog_index index_;
  std::optional<recognition_recipe> ac_, command_;
};

}  // namespace

void raise_invalid_argument(const std::string& message) {
  PyErr_SetString(invalid_argument, message.c_str());
  throw py::error_already_set();
}

void add_tool(py::module_& m) {
  const py::object tolvane_error = m.attr("TolvaneError");
  const py::tuple value_bases = py::make_tuple(tolvane_error, py::handle(PyExc_ValueError));
  invalid_argument = PyErr_NewExceptionWithDoc(
      "tolvane._tolvane.InvalidArgument",
      "A key, a state value, a category or an option that is not one the decoder or the tool "
      "takes.",
      value_bases.ptr(), nullptr);
  learn_error = PyErr_NewExceptionWithDoc(
      "tolvane._tolvane.LearnError",
      "Nothing could be learned, or an input could not be read: the tool's one sentence.",
      tolvane_error.ptr(), nullptr);
  catalog_error = PyErr_NewExceptionWithDoc(
      "tolvane._tolvane.CatalogError",
      "A catalogue that cannot be built or read (a source that is not a folder, an output that "
      "is not new or empty, a missing or forged index): the tool's one sentence.",
      tolvane_error.ptr(), nullptr);
  if (invalid_argument == nullptr || learn_error == nullptr || catalog_error == nullptr)
    throw py::error_already_set();
  m.add_object("InvalidArgument", py::handle(invalid_argument));
  m.add_object("LearnError", py::handle(learn_error));
  m.add_object("CatalogError", py::handle(catalog_error));

  m.def(
      "key_choice",
      [](const std::string& key, uint8_t category, const std::map<uint8_t, std::string>& card_keys,
         bool has_card) {
        cli::remote_card card;
        card.keys = card_keys;
        try {
          const cli::key_choice k =
              cli::parse_key_choice(key, category, has_card ? &card : nullptr);
          return std::make_pair(int(k.key_code), k.key_name);
        } catch (const cli::failure& f) {
          raise_invalid_argument(f.message);
        }
      },
      py::arg("key"), py::arg("category"), py::arg("card_keys"), py::arg("has_card"),
      "A key as `tolvane decode --key` takes it (digits: a key code; else a name of the card, an "
      "air conditioner's key name or its function's name): (key code, key name); "
      "InvalidArgument with the tool's sentence otherwise.");

  m.def(
      "settle_kind",
      [](const py::bytes& data, std::optional<int> category, std::optional<int> sub_cate,
         std::optional<int> card_category, std::optional<int> card_sub_cate,
         const std::string& where, const std::string& card_path) {
        const std::string text = data;
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        cli::remote_card card;
        if (card_category) card.category = uint8_t(*card_category);
        if (card_sub_cate) card.sub_cate = uint8_t(*card_sub_cate);
        try {
          return cli::settle_kind(bytes, category, sub_cate, &card,
                                  cli::kind_names{where, card_path, "category=", "sub_cate="});
        } catch (const cli::failure& f) {
          raise_invalid_argument(f.message);
        }
      },
      py::arg("data"), py::arg("category"), py::arg("sub_cate"), py::arg("card_category"),
      py::arg("card_sub_cate"), py::arg("where"), py::arg("card_path"),
      "A binary's (category, sub_cate) as the tool settles them: as given, else the card's, else "
      "guessed from the bytes; InvalidArgument with the tool's sentence (naming `where`, and "
      "the card to write them into when card_path is not empty) when they cannot be told.");

  // The tool's checks of --carrier and --unit-us, given the value as text (Python's str() of it,
  // which reads back as the same number); InvalidArgument with the tool's sentence, the
  // argument's name in place of the option's, for a value it refuses.
  m.def(
      "check_carrier",
      [](const std::string& name, std::string value) {
        static const CLI::Validator range = cli::carrier_range();
        const std::string refused = range(value);
        if (!refused.empty()) raise_invalid_argument(name + ": " + refused);
      },
      py::arg("name"), py::arg("value"),
      "Checks a carrier frequency as `tolvane decode --carrier` checks it: InvalidArgument "
      "\"NAME: ...\" with the tool's sentence when refused.");
  m.def(
      "check_unit_us",
      [](const std::string& name, std::string value) {
        static const CLI::Validator range = cli::unit_us_range();
        const std::string refused = range(value);
        if (!refused.empty()) raise_invalid_argument(name + ": " + refused);
      },
      py::arg("name"), py::arg("value"),
      "Checks microseconds per duration unit as `tolvane decode --unit-us` checks them: "
      "InvalidArgument \"NAME: ...\" with the tool's sentence when refused.");

  m.def("run_learn", &run_learn, py::arg("args"),
        "Runs `tolvane learn ARGS...` in this process with the interpreter lock released: (exit "
        "status, standard output, the failure's message). It writes what the tool writes.");

  m.def(
      "build_catalog",
      [](const std::vector<std::string>& sources, const std::string& out) {
        std::string report;
        unlocked_tool_work(catalog_error, [&] {
          report = cli::catalog_report_json(cli::build_catalog(sources, out));
        });
        return report;
      },
      py::arg("sources"), py::arg("out"),
      "Builds a catalogue as `tolvane catalog build SOURCE... -o OUT` does, with the "
      "interpreter lock released; its report as the JSON text of report.json.");

  py::class_<catalog>(m, "Catalog",
                      "A catalogue read once: its remotes and its index of frames; searches and "
                      "identifications release the interpreter lock.")
      .def(py::init<std::string>(), py::arg("dir"))
      .def("set_recognition_recipe", &catalog::set_recognition_recipe, py::arg("recognition_class"),
           py::arg("press_class"), py::arg("state_class"), py::arg("modes"), py::arg("fans"),
           py::arg("functions"), py::arg("results"))
      .def("search", &catalog::search, py::arg("words"))
      .def("remotes", &catalog::remotes)
      .def("identify", &catalog::identify, py::arg("durations"), py::arg("aeps"), py::arg("eps"))
      .def_property_readonly("dir", &catalog::dir);
}

}  // namespace tolvane_python
