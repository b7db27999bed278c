#include "renderer/core/pen_pattern.h"

namespace razori::render {

void PenPattern::setBrush(const BrushRecord& b) {
    bool dither = b.style == RAZORI_BS_PATTERN && ditherIds_.count(b.pattern);
    if ((b.style == RAZORI_BS_PATTERN && !dither) || b.style == RAZORI_BS_DIBPATTERN8X8)
        brush_ = b;
    else
        brush_.reset();
}

void PenPattern::see(const host::Event& e) {
    if (e.type != host::EventType::Call) return;
    Call call = Call::Other;
    if (e.is(SO_EMIT_VECTOR_ATTRIBUTE)) {
        switch (e.arg(0)) {
        case VA_DITHER_PATTERN:
            // Said of the pattern just defined; the calls around it keep
            // their order.
            if (auto d = e.recordAs<VaDitherPattern>()) ditherIds_.insert(d->pattern);
            return;
        case VA_FORE_COLOR: call = Call::ForeColor; break;
        case VA_BACK_COLOR:
            if (e.record.size() >= sizeof(ColorValue)) backColor_ = *e.recordAs<ColorValue>();
            break;
        case VA_DRAW_MODE:
            if (auto rop = e.recordAs<uint32_t>();
                rop && (*rop == RAZORI_R2_NOT || *rop == RAZORI_R2_MASKPEN))
                call = Call::InvertMode;
            break;
        case VA_BRUSH:
            if (auto b = e.recordAs<BrushRecord>()) {
                lastBrush_ = *b;
                if (last_ == Call::InvertMode) setBrush(*b);
                call = Call::Brush;
            }
            break;
        case VA_PEN:
            if (auto p = e.recordAs<PenRecord>()) {
                bool same = p->style == pen_.style && p->width == pen_.width;
                if (last_ == Call::Brush && p->width == 0 && p->color != backColor_) {
                    setBrush(lastBrush_);  // a paint verb
                } else if (last_ == Call::DefinePattern && same) {
                    ditherIds_.insert(lastPatternId_);  // a dither PnPixPat
                    brush_.reset();
                }
                call = same && last_ != Call::ForeColor ? Call::SamePen : Call::Pen;
                pen_ = *p;
            }
            break;
        default: break;
        }
    } else if (e.is(SO_DEFINE_PATTERN)) {
        lastPatternId_ = static_cast<uint32_t>(e.answer);
        if (last_ == Call::SamePen)
            setBrush({RAZORI_BS_PATTERN, pen_.color, lastPatternId_});  // PnPat
        call = Call::DefinePattern;
    }
    last_ = call;
}

}  // namespace razori::render
