// Numbers as the SVG and PDF writers write them: to a thousandth, without
// trailing zeros, never "-0", and no exponent (both formats read plain
// decimals only).
#ifndef RAZORI_RENDERER_CORE_DECIMAL_H
#define RAZORI_RENDERER_CORE_DECIMAL_H

#include <string>

namespace razori::render {

// Appends `value` rounded to a thousandth; a value past what a decimal of
// that kind holds (or not a number) is written as 0.
void AppendDecimal(std::string* out, double value);

}  // namespace razori::render

#endif
