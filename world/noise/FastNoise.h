#pragma once
// The older noise generator of world generation: our own implementation of the FastNoise
// 0.4.1 algorithms (value, Perlin, simplex, cellular, white and cubic noise in 2-D and 3-D,
// FBM / Billow / RigidMulti fractals, gradient perturbation, 4-D simplex and white noise),
// reproducing the published library's 32-bit float results exactly. The world layers use
// its Perlin noise with fractal gradient perturbation, the chunk manager one fixed
// SimplexFractal generator.
//
// Unlike FastNoiseLite, an object carries a 512-entry permutation table derived from the
// seed, so it is rebuilt by setSeed. Sampling is const and may run on any number of
// threads at once.
#include <array>
#include <cstdint>
#include <optional>

class FastNoise {
public:
    enum class NoiseType : int32_t {
        Value = 0,
        ValueFractal,
        Perlin,
        PerlinFractal,
        Simplex,
        SimplexFractal,
        Cellular,
        WhiteNoise,
        Cubic,
        CubicFractal
    };
    enum class Interp : int32_t { Linear = 0, Hermite, Quintic };
    enum class FractalType : int32_t { FBM = 0, Billow, RigidMulti };
    enum class CellularDistanceFunction : int32_t { Euclidean = 0, Manhattan, Natural };
    enum class CellularReturnType : int32_t {
        CellValue = 0,
        NoiseLookup,
        Distance,
        Distance2,
        Distance2Add,
        Distance2Sub,
        Distance2Mul,
        Distance2Div
    };
    // Largest index of the distance-2 return types' distance list.
    static constexpr int32_t CELLULAR_INDEX_MAX = 3;

    static std::optional<NoiseType> noiseTypeFromInt(int32_t value);
    static std::optional<Interp> interpFromInt(int32_t value);
    static std::optional<FractalType> fractalTypeFromInt(int32_t value);
    static std::optional<CellularDistanceFunction> cellularDistanceFunctionFromInt(int32_t value);
    static std::optional<CellularReturnType> cellularReturnTypeFromInt(int32_t value);

    explicit FastNoise(int32_t seed = 1337);

    // Rebuilds the permutation table.
    void setSeed(int32_t seed);
    void setFrequency(float frequency) { frequency_ = frequency; }
    void setInterp(Interp interp) { interp_ = interp; }
    void setNoiseType(NoiseType noiseType) { noiseType_ = noiseType; }
    // Also recomputes the fractal bounding.
    void setFractalOctaves(int32_t octaves);
    void setFractalLacunarity(float lacunarity) { lacunarity_ = lacunarity; }
    // Also recomputes the fractal bounding.
    void setFractalGain(float gain);
    void setFractalType(FractalType fractalType) { fractalType_ = fractalType; }
    void setCellularDistanceFunction(CellularDistanceFunction function) { cellularDistanceFunction_ = function; }
    void setCellularReturnType(CellularReturnType returnType) { cellularReturnType_ = returnType; }
    // The object sampled at the closest feature point by the NoiseLookup return type; not
    // owned. Without one, NoiseLookup gives 0. A lookup whose chain leads back to this
    // object is refused with an error log.
    void setCellularNoiseLookup(const FastNoise* lookup);
    // Orders the pair and clamps both to 0 to CELLULAR_INDEX_MAX.
    void setCellularDistance2Indices(int32_t index0, int32_t index1);
    void setCellularJitter(float jitter) { cellularJitter_ = jitter; }
    void setGradientPerturbAmp(float amplitude) { gradientPerturbAmp_ = amplitude; }

    int32_t seed() const { return seed_; }
    float frequency() const { return frequency_; }
    Interp interp() const { return interp_; }
    NoiseType noiseType() const { return noiseType_; }
    int32_t octaves() const { return octaves_; }
    float lacunarity() const { return lacunarity_; }
    float gain() const { return gain_; }
    FractalType fractalType() const { return fractalType_; }
    float fractalBounding() const { return fractalBounding_; }
    CellularDistanceFunction cellularDistanceFunction() const { return cellularDistanceFunction_; }
    CellularReturnType cellularReturnType() const { return cellularReturnType_; }
    int32_t cellularDistanceIndex0() const { return cellularDistanceIndex0_; }
    int32_t cellularDistanceIndex1() const { return cellularDistanceIndex1_; }
    float cellularJitter() const { return cellularJitter_; }
    float gradientPerturbAmp() const { return gradientPerturbAmp_; }
    // Entry i (0 to 511) of the seeded permutation; entries 256 to 511 repeat 0 to 255.
    uint8_t permutation(int32_t index) const { return perm_[static_cast<size_t>(index) & 511u]; }

    // Noise of the configured type; the position is scaled by the frequency first.
    float getNoise(float x, float y) const;
    float getNoise(float x, float y, float z) const;

    // 4-D simplex noise (scaled by the frequency) and 4-D white noise (not scaled).
    float getSimplex(float x, float y, float z, float w) const;
    float getWhiteNoise(float x, float y, float z, float w) const;

    // Moves the position by gradient perturbation: one step at the object's amplitude,
    // or octaves steps starting at amplitude x fractal bounding.
    void gradientPerturb(float& x, float& y) const;
    void gradientPerturb(float& x, float& y, float& z) const;
    void gradientPerturbFractal(float& x, float& y) const;
    void gradientPerturbFractal(float& x, float& y, float& z) const;

private:
    void calculateFractalBounding();

    uint8_t index2D12(uint8_t offset, int32_t x, int32_t y) const;
    uint8_t index3D12(uint8_t offset, int32_t x, int32_t y, int32_t z) const;
    uint8_t index4D32(uint8_t offset, int32_t x, int32_t y, int32_t z, int32_t w) const;
    uint8_t index2D256(uint8_t offset, int32_t x, int32_t y) const;
    uint8_t index3D256(uint8_t offset, int32_t x, int32_t y, int32_t z) const;

    float gradCoord2D(uint8_t offset, int32_t x, int32_t y, float xd, float yd) const;
    float gradCoord3D(uint8_t offset, int32_t x, int32_t y, int32_t z, float xd, float yd, float zd) const;
    float gradCoord4D(uint8_t offset, int32_t x, int32_t y, int32_t z, int32_t w, float xd, float yd, float zd,
                      float wd) const;

    float interpolate(float t) const;

    template <typename Single>
    float fractal2D(Single single, float x, float y) const;
    template <typename Single>
    float fractal3D(Single single, float x, float y, float z) const;

    float singleValue(uint8_t offset, float x, float y) const;
    float singleValue(uint8_t offset, float x, float y, float z) const;
    float singlePerlin(uint8_t offset, float x, float y) const;
    float singlePerlin(uint8_t offset, float x, float y, float z) const;
    float singleSimplex(uint8_t offset, float x, float y) const;
    float singleSimplex(uint8_t offset, float x, float y, float z) const;
    float singleSimplex(uint8_t offset, float x, float y, float z, float w) const;
    float singleCubic(uint8_t offset, float x, float y) const;
    float singleCubic(uint8_t offset, float x, float y, float z) const;
    float singleCellular(float x, float y) const;
    float singleCellular(float x, float y, float z) const;
    float singleCellular2Edge(float x, float y) const;
    float singleCellular2Edge(float x, float y, float z) const;
    float whiteNoise(float x, float y) const;
    float whiteNoise(float x, float y, float z) const;
    void singleGradientPerturb(uint8_t offset, float warpAmp, float frequency, float& x, float& y) const;
    void singleGradientPerturb(uint8_t offset, float warpAmp, float frequency, float& x, float& y, float& z) const;

    std::array<uint8_t, 512> perm_{};
    std::array<uint8_t, 512> perm12_{};

    int32_t seed_ = 1337;
    float frequency_ = 0.01f;
    Interp interp_ = Interp::Quintic;
    NoiseType noiseType_ = NoiseType::Simplex;
    int32_t octaves_ = 3;
    float lacunarity_ = 2.0f;
    float gain_ = 0.5f;
    FractalType fractalType_ = FractalType::FBM;
    float fractalBounding_ = 1 / 1.75f;
    CellularDistanceFunction cellularDistanceFunction_ = CellularDistanceFunction::Euclidean;
    CellularReturnType cellularReturnType_ = CellularReturnType::CellValue;
    const FastNoise* cellularNoiseLookup_ = nullptr;
    int32_t cellularDistanceIndex0_ = 0;
    int32_t cellularDistanceIndex1_ = 1;
    float cellularJitter_ = 0.45f;
    float gradientPerturbAmp_ = 1.0f;
};
