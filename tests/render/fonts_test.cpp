// Font requests answered with cairo's faces through fontconfig.
#include <gtest/gtest.h>

#include "renderer/cairo/fonts.h"

namespace razori::render {
namespace {

// Whatever is installed, a request is answered with a face, and the same
// request with the same face.
TEST(Fonts, EveryRequestGetsAFaceOnce) {
    FontCatalog catalog;
    const FontChoice& a = catalog.choose({"Geneva", true, true, ""});
    const FontChoice& b = catalog.choose({"Geneva", true, true, ""});
    ASSERT_NE(a.face, nullptr);
    EXPECT_EQ(a.face, b.face);
    EXPECT_FALSE(a.family.empty());
    EXPECT_NE(catalog.choose({"No Such Font Anywhere", false, false, ""}).face, nullptr);
}

}  // namespace
}  // namespace razori::render
