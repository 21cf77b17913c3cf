// Colour management of decoded pictures on Little CMS 2: a file's profile, or its primaries and
// transfer curve, converted to sRGB after the decode, at the size the picture is drawn.
//
// Most pictures carry no profile or an sRGB one: for them the check reads a few tags and builds
// no transform, so their pixels are those of a decode without colour management, byte for byte.

#include "imagelib/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>

#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

struct ProfileDeleter {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct CurveDeleter {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// sRGB's chromaticities: white, red, green, blue (x, y).
constexpr double kSrgbPrimaries[8] = {0.3127, 0.3290, 0.640, 0.330, 0.300, 0.600, 0.150, 0.060};

// IEC 61966-2-1's curve as a parametric curve of type 4.
Curve SrgbCurve() {
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// The profile of primaries and a curve (see ColourSpace), or nullptr.
Profile BuildProfile(const double primaries[8], double gamma) {
  const cmsCIExyY white = {primaries[0], primaries[1], 1.0};
  const cmsCIExyYTRIPLE colorants = {{primaries[2], primaries[3], 1.0},
                                     {primaries[4], primaries[5], 1.0},
                                     {primaries[6], primaries[7], 1.0}};
  const Curve curve = gamma > 0 ? Curve(cmsBuildGamma(nullptr, gamma)) : SrgbCurve();
  if (!curve) return nullptr;
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  return Profile(cmsCreateRGBProfile(&white, &colorants, curves));
}

bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Whether a matrix-and-curves RGB profile has sRGB's colorants and curves (within what 8-bit
// pixels could show).
bool MatrixShaperIsSrgb(cmsHPROFILE profile) {
  if (!cmsIsMatrixShaper(profile)) return false;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return false;
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int i = 0; i < 3; ++i) {
    const auto* got = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
    const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[i]));
    if (got == nullptr || want == nullptr || !Near(got->X, want->X, 0.002) ||
        !Near(got->Y, want->Y, 0.002) || !Near(got->Z, want->Z, 0.002)) {
      return false;
    }
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
    const auto* wantCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), curves[i]));
    if (curve == nullptr || wantCurve == nullptr) return false;
    for (int step = 0; step <= 32; ++step) {
      const float level = static_cast<float>(step) / 32;
      if (!Near(cmsEvalToneCurveFloat(curve, level), cmsEvalToneCurveFloat(wantCurve, level),
                0.5 / 255)) {
        return false;
      }
    }
  }
  return true;
}

// The profile |space| describes, or nullptr when it is too large, not RGB or refused.
Profile OpenProfile(const ColourSpace& space) {
  if (space.profile.empty()) {
    return BuildProfile(space.hasPrimaries ? space.primaries : kSrgbPrimaries, space.gamma);
  }
  if (space.profile.size() > kMaxColourProfileBytes) return nullptr;
  Profile profile(cmsOpenProfileFromMem(space.profile.data(),
                                        static_cast<cmsUInt32Number>(space.profile.size())));
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData) return nullptr;
  switch (cmsGetDeviceClass(profile.get())) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigColorSpaceClass:
    case cmsSigOutputClass:
      return profile;
    default:
      return nullptr;
  }
}

bool PrimariesAreSrgb(const ColourSpace& space) {
  if (!space.hasPrimaries) return true;
  for (int i = 0; i < 8; ++i) {
    if (!Near(space.primaries[i], kSrgbPrimaries[i], 0.001)) return false;
  }
  return true;
}

}  // namespace

bool IsSrgb(const ColourSpace& space) {
  if (space.profile.empty()) return space.gamma == 0 && PrimariesAreSrgb(space);
  if (space.profile.size() > kMaxColourProfileBytes) return true;  // ignored: drawn as sRGB
  const Profile profile = OpenProfile(space);
  return !profile || MatrixShaperIsSrgb(profile.get());
}

namespace {

// The CMYK profile of |space| (an output or colour-space class ink profile), or nullptr.
Profile OpenCmykProfile(const ColourSpace& space) {
  if (space.profile.empty() || space.profile.size() > kMaxColourProfileBytes) return nullptr;
  Profile profile(cmsOpenProfileFromMem(space.profile.data(),
                                        static_cast<cmsUInt32Number>(space.profile.size())));
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData) return nullptr;
  return profile;
}

// The transform from the CMYK profile of |space| to sRGB, from four 16-bit inks to blue, green
// and red bytes; null when Little CMS refuses the profile.
std::shared_ptr<void> MakeCmykTransform(const ColourSpace& space) {
  const Profile source = OpenCmykProfile(space);
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!source || !srgb) return nullptr;
  cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_CMYK_16, srgb.get(), TYPE_BGR_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  if (transform == nullptr) return nullptr;
  return std::shared_ptr<void>(transform, TransformDeleter());
}

// The transform from |space| to sRGB for pixels of |format| (TYPE_CMYK_16: see
// MakeCmykTransform); null when there is nothing to do (sRGB) or Little CMS refuses the profile.
std::shared_ptr<void> MakeTransform(const ColourSpace& space, cmsUInt32Number format) {
  if (format == TYPE_CMYK_16) return MakeCmykTransform(space);
  const Profile source = OpenProfile(space);
  if (!source || (!space.profile.empty() && MatrixShaperIsSrgb(source.get()))) return nullptr;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  cmsHTRANSFORM transform =
      cmsCreateTransform(source.get(), format, srgb.get(), format, INTENT_PERCEPTUAL,
                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
  if (transform == nullptr) return nullptr;
  return std::shared_ptr<void>(transform, TransformDeleter());
}

// Transforms of the last few descriptions met, for the decode threads to share: a folder of
// photos from one camera builds its transform once. Transforms made without Little CMS's cache
// may be used by several threads at once. Profiles above kMaxCachedProfileBytes are not kept.
constexpr std::size_t kCachedTransforms = 8;
constexpr std::size_t kMaxCachedProfileBytes = 64 * 1024;

struct CachedTransform {
  ColourSpace space;
  cmsUInt32Number format = 0;
  std::shared_ptr<void> transform;  // null: nothing to do
};

bool SameSpace(const ColourSpace& a, const ColourSpace& b) {
  return a.profile == b.profile && a.hasPrimaries == b.hasPrimaries && a.gamma == b.gamma &&
         std::equal(std::begin(a.primaries), std::end(a.primaries), std::begin(b.primaries));
}

std::shared_ptr<void> TransformFor(const ColourSpace& space, cmsUInt32Number format) {
  if (space.profile.size() > kMaxCachedProfileBytes) return MakeTransform(space, format);
  static std::mutex mutex;
  static std::deque<CachedTransform> cache;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const CachedTransform& cached : cache) {
      if (cached.format == format && SameSpace(cached.space, space)) return cached.transform;
    }
  }
  std::shared_ptr<void> transform = MakeTransform(space, format);
  const std::lock_guard<std::mutex> lock(mutex);
  cache.push_front(CachedTransform{space, format, transform});
  if (cache.size() > kCachedTransforms) cache.pop_back();
  return transform;
}

}  // namespace

namespace {
thread_local ScopedColourDeferral* activeDeferral = nullptr;
}  // namespace

ScopedColourDeferral::ScopedColourDeferral() : previous_(activeDeferral) { activeDeferral = this; }

ScopedColourDeferral::~ScopedColourDeferral() { activeDeferral = previous_; }

void ConvertToSrgb(const ColourSpace& space, PixelBuffer* image) {
  if (activeDeferral != nullptr) {
    activeDeferral->space() = space;
    return;
  }
  if (space.Empty()) return;
  const Deadline deadline;
  const int bitCount = image->header.bitCount;
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) return;
  if (space.profile.empty() && space.gamma == 0 && PrimariesAreSrgb(space)) return;
  if (space.profile.size() > kMaxColourProfileBytes) return;
  // Pixels of 24 bits are blue, green, red; of 32 bits (and palette entries) blue, green, red
  // and a byte that is kept.
  const cmsUInt32Number format = bitCount == 24 ? TYPE_BGR_8 : TYPE_BGRA_8;
  const std::shared_ptr<void> transform = TransformFor(space, format);
  if (!transform) return;
  if (bitCount == 8) {
    cmsDoTransform(transform.get(), image->palette.data(), image->palette.data(),
                   static_cast<cmsUInt32Number>(image->palette.size() / 4));
    return;
  }
  const std::size_t stride = RowStride(image->header.width, bitCount);
  for (std::int32_t row = 0; row < image->header.height; ++row) {
    if (deadline.Passed()) return;
    std::uint8_t* pixels = image->pixels.data() + static_cast<std::size_t>(row) * stride;
    cmsDoTransform(transform.get(), pixels, pixels,
                   static_cast<cmsUInt32Number>(image->header.width));
  }
}

CmykConverter::CmykConverter(const ColourSpace& space) {
  if (space.profile.empty() || space.profile.size() > kMaxColourProfileBytes) return;
  transform_ = TransformFor(space, TYPE_CMYK_16);
}

void CmykConverter::Convert(const std::uint16_t* cmyk, std::uint8_t* bgr,
                            std::int32_t count) const {
  if (transform_) {
    cmsDoTransform(transform_.get(), cmyk, bgr, static_cast<cmsUInt32Number>(count));
  }
}

bool PrimariesOfCode(int code, double primaries[8]) {
  constexpr double kD65[2] = {0.3127, 0.3290};
  struct Row {
    int code;
    double white[2], red[2], green[2], blue[2];
  };
  static constexpr Row kRows[] = {
      {1, {kD65[0], kD65[1]}, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}},   // BT.709
      {4, {0.310, 0.316}, {0.670, 0.330}, {0.210, 0.710}, {0.140, 0.080}},       // BT.470 M
      {5, {kD65[0], kD65[1]}, {0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}},   // BT.470 BG
      {6, {kD65[0], kD65[1]}, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}},   // SMPTE 170M
      {7, {kD65[0], kD65[1]}, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}},   // SMPTE 240M
      {8, {0.310, 0.316}, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}},       // film
      {9, {kD65[0], kD65[1]}, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},   // BT.2020
      {11, {0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},      // DCI-P3
      {12, {kD65[0], kD65[1]}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},  // Display P3
      {22, {kD65[0], kD65[1]}, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}},  // EBU 3213
  };
  for (const Row& row : kRows) {
    if (row.code != code) continue;
    const double values[8] = {row.white[0], row.white[1], row.red[0],  row.red[1],
                              row.green[0], row.green[1], row.blue[0], row.blue[1]};
    std::copy(std::begin(values), std::end(values), primaries);
    return true;
  }
  return false;
}

bool GammaOfCode(int code, double* gamma) {
  switch (code) {
    case 4:  // BT.470 M
      *gamma = 2.2;
      return true;
    case 5:  // BT.470 BG
      *gamma = 2.8;
      return true;
    case 8:  // linear light
      *gamma = 1.0;
      return true;
    default:  // the sRGB curve, the video curves drawn as it, unspecified, HDR
      return false;
  }
}

}  // namespace tilora::codec
