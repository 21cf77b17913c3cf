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
#include <vector>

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
std::unique_ptr<void, TransformDeleter> MakeCmykTransform(const ColourSpace& space) {
  const Profile source = OpenCmykProfile(space);
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!source || !srgb) return nullptr;
  return std::unique_ptr<void, TransformDeleter>(cmsCreateTransform(
      source.get(), TYPE_CMYK_16, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
}

// Steps of the table from linear light to sRGB bytes in one unit of light: fine enough that the
// steepest part of the sRGB curve (near black) moves by under a quarter of a level between steps.
constexpr int kLinearSteps = 16384;
// Matrices whose rows reach further than this below 0 or above 1 are left to Little CMS.
constexpr float kMaxReach = 2.0f;

// The conversion of 8-bit pixels from a matrix-and-curves RGB profile to sRGB in tables of its
// own: each stored level to linear light through the profile's curves, the 3x3 matrix from its
// colorants to sRGB's (both relative to D50, as Little CMS takes them; the perceptual intent of
// such profiles is colorimetric), then sRGB's curve. Within a level of Little CMS's result, at
// about half its time.
struct MatrixShaper {
  float toLinear[3][256];  // red, green, blue, in 0..1
  float matrix[3][3];      // sRGB red, green, blue (rows) of the source's linear red, green, blue
  // sRGB bytes of linear light from |lowest| on, kLinearSteps a unit, light out of 0..1 clipped:
  // every sum the matrix can give has an entry, so that no comparison is needed per pixel.
  float lowest = 0;
  std::vector<std::uint8_t> toSrgb;

  // Converts |count| pixels of blue, green, red (and a kept byte when |bytes| is 4) in place.
  void Run(std::uint8_t* pixels, std::size_t count, int bytes) const {
    // The matrix in locals: stores through the byte pointer could otherwise alias it.
    float m[3][3];
    std::copy(&matrix[0][0], &matrix[0][0] + 9, &m[0][0]);
    const float offset = 0.5f - lowest * kLinearSteps;
    const std::uint8_t* encode = toSrgb.data();
    const auto step = [offset](float value) {
      return static_cast<std::size_t>(value * kLinearSteps + offset);
    };
    for (std::size_t i = 0; i < count; ++i, pixels += bytes) {
      const float red = toLinear[0][pixels[2]], green = toLinear[1][pixels[1]],
                  blue = toLinear[2][pixels[0]];
      const std::size_t outRed = step(m[0][0] * red + m[0][1] * green + m[0][2] * blue);
      const std::size_t outGreen = step(m[1][0] * red + m[1][1] * green + m[1][2] * blue);
      const std::size_t outBlue = step(m[2][0] * red + m[2][1] * green + m[2][2] * blue);
      pixels[2] = encode[outRed];
      pixels[1] = encode[outGreen];
      pixels[0] = encode[outBlue];
    }
  }
};

// The tables of a matrix-and-curves RGB profile without lookup tables (which Little CMS would
// use instead of its matrix), or nullptr.
std::unique_ptr<MatrixShaper> MakeTables(cmsHPROFILE source) {
  if (!cmsIsMatrixShaper(source) || cmsIsTag(source, cmsSigAToB0Tag) ||
      cmsIsTag(source, cmsSigDToB0Tag)) {
    return nullptr;
  }
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  auto tables = std::make_unique<MatrixShaper>();
  double from[3][3], to[3][3];  // XYZ (rows) of each primary (columns)
  for (int i = 0; i < 3; ++i) {
    const auto* got = static_cast<const cmsCIEXYZ*>(cmsReadTag(source, colorants[i]));
    const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[i]));
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[i]));
    if (got == nullptr || want == nullptr || curve == nullptr) return nullptr;
    from[0][i] = got->X, from[1][i] = got->Y, from[2][i] = got->Z;
    to[0][i] = want->X, to[1][i] = want->Y, to[2][i] = want->Z;
    for (int level = 0; level < 256; ++level) {
      const float light = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(level) / 255);
      tables->toLinear[i][level] = std::clamp(light, 0.0f, 1.0f);  // NaN too: 0
      if (!(light >= 0)) tables->toLinear[i][level] = 0;
    }
  }
  // sRGB's matrix inverted by its cofactors.
  double inverse[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = to[r1][c1] * to[r2][c2] - to[r1][c2] * to[r2][c1];
    }
  }
  const double determinant =
      to[0][0] * inverse[0][0] + to[0][1] * inverse[1][0] + to[0][2] * inverse[2][0];
  if (!(std::fabs(determinant) > 1e-9)) return nullptr;
  float lowest = 0, highest = 1;
  for (int r = 0; r < 3; ++r) {
    float below = 0, above = 0;
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += inverse[r][k] * from[k][c];
      const auto value = static_cast<float>(sum / determinant);
      if (!std::isfinite(value) || std::fabs(value) > kMaxReach) return nullptr;
      tables->matrix[r][c] = value;
      (value < 0 ? below : above) += value;
    }
    lowest = std::min(lowest, below);
    highest = std::max(highest, above);
  }
  if (lowest < -kMaxReach || highest > 1 + kMaxReach) return nullptr;
  // A step of margin at each end for the rounding of the sums.
  tables->lowest = lowest - 1.0f / kLinearSteps;
  const auto entries = static_cast<std::size_t>((highest - tables->lowest) * kLinearSteps) + 3;
  tables->toSrgb.resize(entries);
  for (std::size_t step = 0; step < entries; ++step) {
    const double linear =
        std::clamp(tables->lowest + static_cast<double>(step) / kLinearSteps, 0.0, 1.0);
    const double encoded =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    tables->toSrgb[step] =
        static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
  }
  return tables;
}

// One conversion to sRGB: tables of its own (MatrixShaper) or Little CMS's transform.
struct Conversion {
  std::unique_ptr<MatrixShaper> tables;
  std::unique_ptr<void, TransformDeleter> transform;

  // Converts |count| pixels of |bytes| bytes in place (blue, green, red first): RGB formats only.
  void Run(std::uint8_t* pixels, std::size_t count, int bytes) const {
    if (tables) {
      tables->Run(pixels, count, bytes);
    } else {
      cmsDoTransform(transform.get(), pixels, pixels, static_cast<cmsUInt32Number>(count));
    }
  }
};

// The conversion from |space| to sRGB for pixels of |format| (TYPE_CMYK_16: see
// MakeCmykTransform); null when there is nothing to do (sRGB) or Little CMS refuses the profile.
std::shared_ptr<const Conversion> MakeTransform(const ColourSpace& space, cmsUInt32Number format) {
  auto conversion = std::make_shared<Conversion>();
  if (format == TYPE_CMYK_16) {
    conversion->transform = MakeCmykTransform(space);
    return conversion->transform ? conversion : nullptr;
  }
  const Profile source = OpenProfile(space);
  if (!source || (!space.profile.empty() && MatrixShaperIsSrgb(source.get()))) return nullptr;
  conversion->tables = MakeTables(source.get());
  if (conversion->tables) return conversion;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  conversion->transform.reset(cmsCreateTransform(source.get(), format, srgb.get(), format,
                                                 INTENT_PERCEPTUAL,
                                                 cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
  if (!conversion->transform) return nullptr;
  return conversion;
}

// Transforms of the last few descriptions met, for the decode threads to share: a folder of
// photos from one camera builds its transform once. Transforms made without Little CMS's cache
// may be used by several threads at once. Profiles above kMaxCachedProfileBytes are not kept.
constexpr std::size_t kCachedTransforms = 8;
constexpr std::size_t kMaxCachedProfileBytes = 64 * 1024;

struct CachedTransform {
  ColourSpace space;
  cmsUInt32Number format = 0;
  std::shared_ptr<const Conversion> transform;  // null: nothing to do
};

bool SameSpace(const ColourSpace& a, const ColourSpace& b) {
  return a.profile == b.profile && a.hasPrimaries == b.hasPrimaries && a.gamma == b.gamma &&
         std::equal(std::begin(a.primaries), std::end(a.primaries), std::begin(b.primaries));
}

std::shared_ptr<const Conversion> TransformFor(const ColourSpace& space, cmsUInt32Number format) {
  if (space.profile.size() > kMaxCachedProfileBytes) return MakeTransform(space, format);
  static std::mutex mutex;
  static std::deque<CachedTransform> cache;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const CachedTransform& cached : cache) {
      if (cached.format == format && SameSpace(cached.space, space)) return cached.transform;
    }
  }
  std::shared_ptr<const Conversion> transform = MakeTransform(space, format);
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
  const std::shared_ptr<const Conversion> conversion = TransformFor(space, format);
  if (!conversion) return;
  if (bitCount == 8) {
    conversion->Run(image->palette.data(), image->palette.size() / 4, 4);
    return;
  }
  const std::size_t stride = RowStride(image->header.width, bitCount);
  for (std::int32_t row = 0; row < image->header.height; ++row) {
    if (deadline.Passed()) return;
    conversion->Run(image->pixels.data() + static_cast<std::size_t>(row) * stride,
                    static_cast<std::size_t>(image->header.width), bitCount / 8);
  }
}

CmykConverter::CmykConverter(const ColourSpace& space) {
  if (space.profile.empty() || space.profile.size() > kMaxColourProfileBytes) return;
  const std::shared_ptr<const Conversion> conversion = TransformFor(space, TYPE_CMYK_16);
  if (conversion) transform_ = std::shared_ptr<void>(conversion, conversion->transform.get());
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
