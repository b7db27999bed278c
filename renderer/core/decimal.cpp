#include "renderer/core/decimal.h"

#include <charconv>
#include <cmath>

namespace razori::render {

void AppendDecimal(std::string* out, double value) {
    double thousandths = std::round(value * 1000);
    if (!(std::abs(thousandths) < 9e15)) thousandths = 0;
    auto n = static_cast<long long>(thousandths);
    char text[32];
    char* end = text;
    if (n < 0) {
        *end++ = '-';
        n = -n;
    }
    end = std::to_chars(end, text + sizeof text, n / 1000).ptr;
    if (int fraction = static_cast<int>(n % 1000)) {
        *end++ = '.';
        for (int digit = 100; fraction; digit /= 10) {
            *end++ = static_cast<char>('0' + fraction / digit);
            fraction %= digit;
        }
    } else if (text[0] == '-' && end == text + 2 && text[1] == '0') {
        end = text;
        *end++ = '0';
    }
    out->append(text, end);
}

}  // namespace razori::render
