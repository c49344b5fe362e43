#pragma once
// The screen as lines of text for a script: each text on it a line of its
// own, without the drawing around it (box, track), names whole however far
// past the right edge they ran, and a text that console output wrapped onto
// the next row joined again.

#include <string>
#include <vector>

#include "platform/screen_model.h"

namespace pelvaro {

// The texts of rows first..last, top to bottom, each as UTF-8 without line
// feed. Texts on one row are apart where three blanks or more (outside a
// name) stand between them.
std::vector<std::string> plain_report_lines(const ScreenModel& screen, int first = 0, int last = kRows - 1);

// The whole screen so, after the rows that scrolled off its top since it
// was last cleared; one line feed after each line.
std::string plain_report(const ScreenModel& screen);

}  // namespace pelvaro
