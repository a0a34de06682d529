// The extension module's result objects, made in C (results.h).
#include "results.h"

#include <structmember.h>

#include <algorithm>
#include <string>

namespace tolvane_python {

// Builds Python result objects by writing field values straight into the slots of their classes,
// without running __init__. Byte offsets of the slots are looked up once, when the recipe is made,
// and every later object reuses them. A recognition is then built from the inside out: state
// within press, presses within a tuple, the tuple within the result. Each value is a new reference
// that the object being filled takes over, and a null at any level makes the enclosing object null
// too, with the Python exception left set.
slotted_layout slotted_layout_of(const py::object& cls, std::initializer_list<const char*> names) {
  if (PyType_Check(cls.ptr()) == 0) throw py::type_error("a class is needed");
  slotted_layout l;
  l.type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  for (const char* name : names) {
    const py::object d = cls.attr(name);
    // A slot shows up on its class as a member descriptor. A plain class attribute or a property
    // has no offset to store at, so it is refused here rather than when an object is filled.
    if (Py_TYPE(d.ptr()) != &PyMemberDescr_Type)
      throw py::type_error(std::string("the class keeps ") + name + " out of a slot");
    const PyMemberDef* member = reinterpret_cast<PyMemberDescrObject*>(d.ptr())->d_member;
    if (member->type != T_OBJECT_EX)
      throw py::type_error(std::string("the class's ") + name + " is no object slot");
    l.offsets.push_back(member->offset);
  }
  return l;
}

// Takes over every reference in fields whether it succeeds or not, so callers must not release
// them afterwards. Values pair with offsets by position alone, and their types are not checked.
PyObject* slotted_of(const slotted_layout& l, PyObject* const* fields) {
  const size_t n = l.offsets.size();
  bool complete = true;
  // All fields are checked before anything is allocated, so a half-filled object never exists.
  for (size_t i = 0; i < n; ++i) complete = complete && fields[i] != nullptr;
  PyObject* obj = complete ? l.type->tp_alloc(l.type, 0) : nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (obj == nullptr) {
      Py_XDECREF(fields[i]);
      continue;
    }
    *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + l.offsets[i]) = fields[i];
  }
  return obj;
}

PyObject* new_ref(PyObject* o) {
  Py_XINCREF(o);
  return o;
}

PyObject* known(uint32_t v) {
  return v == TOLVANE_UNDETERMINED ? new_ref(Py_None) : PyLong_FromUnsignedLong(v);
}

namespace {

// The name of number i of a table, None past its end.
PyObject* name_in(const py::tuple& names, uint32_t i) {
  // PyTuple_GET_ITEM only borrows the name, while slotted_of consumes what it is given, hence the
  // extra reference.
  return i < names.size() ? new_ref(PyTuple_GET_ITEM(names.ptr(), Py_ssize_t(i)))
                          : new_ref(Py_None);
}

// The RecognizedState of an air conditioner's match; a new reference, or null with a Python
// exception set.
PyObject* recognized_state_of(const recognition_recipe& r, const tolvane_match& m) {
  // The order must be that of the state names in recognition_recipe_of. Temperature is an index
  // counted from 16 degrees, so 0 gives 16 and 5 gives 21; an index above the maximum gives None.
  // A swing that is neither on nor off also gives None, not False.
  PyObject* const fields[] = {
      m.power == TOLVANE_UNDETERMINED ? new_ref(Py_None) : PyBool_FromLong(m.power == AC_POWER_ON),
      name_in(r.modes, m.mode),
      m.temp <= AC_TEMP_MAX_INDEX ? PyLong_FromLong(long(m.temp) + 16) : new_ref(Py_None),
      name_in(r.fans, m.wind_speed),
      m.swing != AC_SWING_ON && m.swing != AC_SWING_OFF ? new_ref(Py_None)
                                                        : PyBool_FromLong(m.swing == AC_SWING_ON),
      known(m.wind_position)};
  return slotted_of(r.state, fields);
}

// The RecognizedPress of a match; a new reference, or null with a Python exception set.
PyObject* recognized_press_of(const recognition_recipe& r, const tolvane_match& m) {
  // Caps the reads from m.keys whatever count the record carries.
  const uint8_t key_count = std::min<uint8_t>(m.key_count, TOLVANE_RECOGNIZE_MAX_KEYS);
  PyObject* keys = PyTuple_New(key_count);
  // A failed item clears the tuple, which releases the items already in it and ends the loop; the
  // null then makes slotted_of drop the remaining fields.
  for (uint8_t k = 0; keys != nullptr && k < key_count; ++k) {
    PyObject* code = PyLong_FromLong(m.keys[k]);  // a small int: the interpreter's own
    if (code == nullptr)
      Py_CLEAR(keys);
    else
      PyTuple_SET_ITEM(keys, k, code);
  }
  // An air conditioner fills function and state and leaves toggle None; other kinds do the
  // reverse. Functions count from 1 but their table from 0, so function 1 reads entry 0 and
  // function 0 gives None.
  PyObject* const fields[] = {keys,
                              r.is_ac ? new_ref(Py_None) : known(m.toggle),
                              r.is_ac && m.function >= 1
                                  ? name_in(r.functions, uint32_t(m.function) - 1)
                                  : new_ref(Py_None),
                              r.is_ac ? recognized_state_of(r, m) : new_ref(Py_None),
                              PyLong_FromLong(m.unmodelled_bits),
                              PyLong_FromLong(m.frames),
                              PyLong_FromUnsignedLong(m.first_frame),
                              PyLong_FromLong(m.copies),
                              PyLong_FromUnsignedLong(m.max_deviation_us)};
  return slotted_of(r.press, fields);
}

}  // namespace

PyObject* recognition_of(const recognition_recipe& r, const tolvane_recognition& out) {
  const uint16_t count = std::min<uint16_t>(out.match_count, TOLVANE_RECOGNIZE_MAX_MATCHES);
  PyObject* matches = PyTuple_New(count);
  for (uint16_t i = 0; matches != nullptr && i < count; ++i) {
    PyObject* press = recognized_press_of(r, out.matches[i]);
    if (press == nullptr)
      Py_CLEAR(matches);
    else
      PyTuple_SET_ITEM(matches, i, press);
  }
  // Ownership of the matches tuple passes on here, and a null one makes the whole result null.
  PyObject* const fields[] = {
      name_in(r.results, out.result),           new_ref(r.kind.ptr()),
      PyLong_FromUnsignedLong(out.frames),      PyLong_FromUnsignedLong(out.cut_frames),
      PyLong_FromLong(out.mark_excess_us),      matches,
      PyLong_FromUnsignedLong(out.more_matches)};
  return slotted_of(r.recognition, fields);
}

recognition_recipe recognition_recipe_of(const py::object& recognition_class,
                                         const py::object& press_class,
                                         const py::object& state_class, const py::tuple& modes,
                                         const py::tuple& fans, const py::tuple& functions,
                                         const py::tuple& results, bool is_ac) {
  // The order of each name list is the contract with the fields arrays above: reordering one side
  // alone would put values in the wrong slots without any error.
  return recognition_recipe{
      slotted_layout_of(recognition_class, {"result", "kind", "frames", "cut_frames",
                                            "mark_excess_us", "matches", "more_matches"}),
      slotted_layout_of(press_class, {"keys", "toggle", "function", "state", "unmodelled_bits",
                                      "frames", "first_frame", "copies", "max_deviation_us"}),
      slotted_layout_of(state_class, {"power", "mode", "temp", "fan", "swing", "wind_position"}),
      modes,
      fans,
      functions,
      results,
      py::str(is_ac ? "ac" : "command"),
      is_ac};
}

}  // namespace tolvane_python
