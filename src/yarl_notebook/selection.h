// Which cells are joined into the notebook's Python text: code cells in Python (no `vscode`
// language, or "python") whose source neither begins with an IPython line magic written without
// its percent sign (an automagic line) nor holds a cell magic other than the nine that run Python.
#pragma once

#include <string_view>

#include "yarl_notebook/cell.h"

namespace yarl::notebook {

bool is_python_code_cell(const Cell& cell);
// A line whose first token (a run of non-white-space characters, White_Space as Unicode has
// it) is "%%" followed by anything but capture, debug, ipytest, prun, pypy, python, python3,
// time or timeit ("%%" alone included).
bool is_cell_magic_line(std::string_view line);

}  // namespace yarl::notebook
