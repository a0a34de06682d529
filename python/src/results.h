// The extension module's result objects: instances of the package's slotted frozen dataclasses
// made in C, for recognition (a Remote's and a catalogue's) and the tool's documents.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tolvane/tolvane.h"

namespace tolvane_python {

namespace py = pybind11;

// Where a frozen dataclass made with its fields in slots (tolvane._model._slotted) keeps each
// field, so that an instance is made by storing its fields straight into it: no __init__, no
// instance dictionary, no attribute lookups.
struct slotted_layout {
  PyTypeObject* type = nullptr;
  std::vector<Py_ssize_t> offsets;  // by field, in the order the layout was asked for
};

// The layout of `cls` for the fields `names`; TypeError when one of them is not in an object
// slot.
slotted_layout slotted_layout_of(const py::object& cls, std::initializer_list<const char*> names);

// A new instance of a slotted class, its fields the new references in `fields` (as many as the
// layout has), which pass to it; null, with a Python exception set, when one of them is null or
// memory runs out (the others are then dropped).
PyObject* slotted_of(const slotted_layout& l, PyObject* const* fields);

// What recognition needs to make the package's result objects itself (see recognition_of): the
// layouts of the three classes (Recognition, RecognizedPress, RecognizedState) and the name
// tables.
struct recognition_recipe {
  slotted_layout recognition, press, state;
  py::tuple modes, fans, functions;  // names by number; functions from function 1 on
  py::tuple results;                 // names by result number
  py::object kind;                   // "ac" or "command"
  bool is_ac = false;
};

// The recipe from the package's classes and tables.
recognition_recipe recognition_recipe_of(const py::object& recognition_class,
                                         const py::object& press_class,
                                         const py::object& state_class, const py::tuple& modes,
                                         const py::tuple& fans, const py::tuple& functions,
                                         const py::tuple& results, bool is_ac);

// The package's Recognition of a result record, as the Python layer describes it: a
// RecognizedPress per match, with a RecognizedState for an air conditioner. A new reference, or
// null with a Python exception set.
PyObject* recognition_of(const recognition_recipe& r, const tolvane_recognition& out);

// A new reference to `o`.
PyObject* new_ref(PyObject* o);
// A decoder field that may be undetermined: None for TOLVANE_UNDETERMINED.
PyObject* known(uint32_t v);

// Adds the tool's learners, catalogue and option checks to the module (tool.cpp).
void add_tool(py::module_& m);
// Sets InvalidArgument, the module's exception for a usage error of the tool, with `message`,
// and throws py::error_already_set.
[[noreturn]] void raise_invalid_argument(const std::string& message);

}  // namespace tolvane_python
