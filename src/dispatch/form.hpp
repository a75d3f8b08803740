// The two forms of an operation that has a fast path beside its plain one, and the one rule every
// such operation's switch follows to pick between them, as OpenCV's morphology dispatch does: the
// fast form is tried, it may decline, and the plain form does the work it declines.
#pragma once

#include <utility>

namespace quorbel {

// Which form of an operation runs. kChosen leaves it to the operation's switch, which weighs the
// input; the core tests force kPlain or kFast to run both forms on the same input. A fast form
// declines an input it cannot do, forced or not, and the plain form runs instead.
enum class Form { kChosen, kPlain, kFast };

// The form that runs (kPlain or kFast, never kChosen): the fast one when it can do the input
// (`fastCanRun`) and is forced or, left to the switch, `pays()` says it pays; otherwise the plain
// one. `pays` is called only when the choice rests on it.
template <typename Pays>
Form ResolveForm(Form form, bool fastCanRun, Pays&& pays) {
  if (form == Form::kPlain || !fastCanRun) {
    return Form::kPlain;
  }
  return form == Form::kFast || std::forward<Pays>(pays)() ? Form::kFast : Form::kPlain;
}

}  // namespace quorbel
