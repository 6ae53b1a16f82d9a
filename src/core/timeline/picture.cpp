#include "core/timeline/picture.h"

#include <array>
#include <mutex>
#include <vector>

#include "core/crypto.h"
#include "core/text/base64.h"
#include "core/timeline/event.h"
#include "core/vision/png.h"

namespace orvane::timeline {
namespace {

bool Outside(int64_t v, int64_t lo, int64_t hi) { return v < lo || v > hi; }

// The longest base64 text of a file within vision::MaxPictureBytes.
constexpr size_t MaxPictureText = (vision::MaxPictureBytes + 2) / 3 * 4;

std::optional<std::string> checkArea(const Event& e) {
    if (Outside(e.X, -MaxCoordinate, MaxCoordinate) || Outside(e.Y, -MaxCoordinate, MaxCoordinate) ||
        Outside(e.Dx, -MaxCoordinate, MaxCoordinate) || Outside(e.Dy, -MaxCoordinate, MaxCoordinate))
        return "화면 좌표 범위 오류";
    // w = h = 0: the whole screen; otherwise both sides are given.
    if (Outside(e.W, 0, MaxCoordinate) || Outside(e.H, 0, MaxCoordinate) || ((e.W == 0) != (e.H == 0)))
        return "찾을 영역 범위 오류";
    return std::nullopt;
}

// Pictures that decoded, by the SHA-256 of their text: every change of a
// macro is checked when it arrives and again when it is saved, and a load is
// checked too, so 200 large pictures would otherwise be decoded over and over
// (a third of a second each time). Bounded: forgotten all at once when full.
class DecodedPictures {
public:
    using Digest = std::array<uint8_t, 32>;
    bool known(const Digest& d) {
        std::lock_guard lock(m_);
        for (const Digest& k : known_)
            if (k == d) return true;
        return false;
    }
    void add(const Digest& d) {
        std::lock_guard lock(m_);
        if (known_.size() >= 2 * MaxPictures) known_.clear();
        known_.push_back(d);
    }
    void forget() {
        std::lock_guard lock(m_);
        known_.clear();
    }

private:
    std::mutex m_;
    std::vector<Digest> known_;
};

DecodedPictures& decoded() {
    static DecodedPictures cache;
    return cache;
}

}  // namespace

void ForgetDecodedPictures() { decoded().forget(); }

bool IsPictureAction(std::string_view action) {
    for (std::string_view a : {"none", "click", "double_click", "right_click", "move"})
        if (a == action) return true;
    return false;
}

Result<vision::Image> DecodePicture(std::string_view base64) {
    if (base64.empty()) return Error("찾을 그림이 없어요");
    if (base64.size() > MaxPictureText) return Error("그림 파일이 너무 커요 (최대 128KB)");
    auto bytes = text::Base64Decode(base64);
    if (!bytes) return Error("그림 데이터 오류 (data: 없이 base64로 된 PNG여야 해요)");
    return vision::DecodePng(*bytes);
}

std::optional<std::string> CheckPictureStep(const Event& e) {
    if (Outside(e.Ms, 1, MaxPauseMs)) return "잘못된 대기 시간";
    if (auto err = checkArea(e)) return err;
    if (Outside(e.Threshold, MinThreshold, MaxThreshold)) return "그림 일치 기준 범위 오류 (50~100%)";
    if (Outside(e.ScaleMin, MinScale, MaxScale) || Outside(e.ScaleMax, MinScale, MaxScale) || e.ScaleMin > e.ScaleMax)
        return "그림 크기 범위 오류 (50~200%)";
    if (e.Until != "appears" && e.Until != "disappears") return "그림 대기 조건 오류";
    if (!IsPictureAction(e.Action)) return "그림 동작 오류";
    if (e.Until == "disappears" && e.Action != DefaultAction)
        return "그림 동작 오류: 사라지기를 기다리는 그림에서는 동작할 수 없어요";
    const auto digest = crypto::Sha256(e.Image);
    if (decoded().known(digest)) return std::nullopt;
    if (auto picture = DecodePicture(e.Image); !picture) return picture.error().message();
    decoded().add(digest);
    return std::nullopt;
}

Status CheckPictureTotals(const std::vector<Event>& events) {
    size_t count = 0, data = 0;
    for (const Event& e : events) {
        if (e.Image.empty()) continue;
        ++count;
        data += e.Image.size();
    }
    if (count > MaxPictures) return Error("그림은 한 매크로에 최대 200개까지 넣을 수 있어요");
    if (data > MaxPictureData) return Error("그림 데이터는 한 매크로에 모두 합쳐 최대 1MiB까지 넣을 수 있어요");
    return std::nullopt;
}

}  // namespace orvane::timeline
