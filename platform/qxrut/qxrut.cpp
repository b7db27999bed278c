// Stand-in for the host utility library: a small table of global options.
#include "platform/qxrut/qxrut.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxOptions = 32;
constexpr uint32_t kMaxValue = 64;

struct Option {
    bool set = false;
    uint32_t number = 0;
    uint32_t size = 0;
    unsigned char value[kMaxValue] = {};
};

struct Table {
    std::mutex lock;
    Option options[kMaxOptions];

    // The caller holds the lock, and keeps it while it uses the returned slot.
    Option* Find(uint32_t number) {
        for (Option& o : options)
            if (o.set && o.number == number) return &o;
        return nullptr;
    }
};

Table& Options() {
    static Table table;
    return table;
}

}  // namespace

extern "C" {

int32_t UTGetGlobalOption(uint32_t option, void* answer, uint32_t* size) {
    if (answer == nullptr || size == nullptr) return 1;
    Table& t = Options();
    std::lock_guard<std::mutex> guard(t.lock);
    Option* o = t.Find(option);
    if (o == nullptr) return 1;
    // A short buffer still succeeds: for a 64-byte option and *size 16, 16 bytes are copied and
    // *size becomes 64, which tells the caller of the cut.
    uint32_t n = o->size < *size ? o->size : *size;
    std::memcpy(answer, o->value, n);
    *size = o->size;
    return 0;
}

int32_t UTSetGlobalOption(uint32_t option, const void* value, uint32_t size) {
    Table& t = Options();
    std::lock_guard<std::mutex> guard(t.lock);
    Option* o = t.Find(option);
    // Tested before the null check, so an option can be forgotten with a null value; forgetting
    // one that was never set also returns 0.
    if (size == 0) {
        if (o != nullptr) o->set = false;
        return 0;
    }
    if (value == nullptr || size > kMaxValue) return 1;
    // A free slot is taken only for a number not yet present, which keeps numbers unique. With all
    // 32 slots set, a new number returns 1.
    if (o == nullptr) {
        for (Option& free : t.options)
            if (!free.set) {
                o = &free;
                break;
            }
        if (o == nullptr) return 1;
    }
    o->set = true;
    o->number = option;
    o->size = size;
    std::memcpy(o->value, value, size);
    return 0;
}

}  // extern "C"
