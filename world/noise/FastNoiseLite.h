#pragma once
// The world's main noise generator: our own implementation of the FastNoiseLite 1.1.1
// algorithms (OpenSimplex2, OpenSimplex2S, cellular, Perlin, cubic and plain value noise
// in 2-D and 3-D, three fractal sums and domain warp), reproducing the published library's
// 32-bit float results exactly so that worlds agree with it. Settings and enumeration
// values are the library's own.
//
// An object holds only settings; sampling is const and touches no shared state, so one
// configured object may be sampled from any number of threads at once.
#include <cstdint>
#include <optional>

class FastNoiseLite {
public:
    enum class NoiseType : int32_t { OpenSimplex2 = 0, OpenSimplex2S, Cellular, Perlin, ValueCubic, Value };
    enum class RotationType3D : int32_t { None = 0, ImproveXYPlanes, ImproveXZPlanes };
    enum class FractalType : int32_t { None = 0, FBm, Ridged, PingPong, DomainWarpProgressive, DomainWarpIndependent };
    enum class CellularDistanceFunction : int32_t { Euclidean = 0, EuclideanSq, Manhattan, Hybrid };
    enum class CellularReturnType : int32_t {
        CellValue = 0,
        Distance,
        Distance2,
        Distance2Add,
        Distance2Sub,
        Distance2Mul,
        Distance2Div
    };
    enum class DomainWarpType : int32_t { OpenSimplex2 = 0, OpenSimplex2Reduced, BasicGrid };
    // Derived from the rotation type and the noise (or warp) type; not set directly.
    enum class TransformType3D : int32_t { None = 0, ImproveXYPlanes, ImproveXZPlanes, DefaultOpenSimplex2 };

    // The most octaves accepted from outside (host, content): every octave costs a full
    // sample, and a stray huge count would stall the caller indefinitely.
    static constexpr int32_t MAX_OCTAVES = 32;

    // Integer values from outside (host, content) to enumerations: nullopt when out of range.
    static std::optional<NoiseType> noiseTypeFromInt(int32_t value);
    static std::optional<RotationType3D> rotationType3DFromInt(int32_t value);
    static std::optional<FractalType> fractalTypeFromInt(int32_t value);
    static std::optional<CellularDistanceFunction> cellularDistanceFunctionFromInt(int32_t value);
    static std::optional<CellularReturnType> cellularReturnTypeFromInt(int32_t value);
    static std::optional<DomainWarpType> domainWarpTypeFromInt(int32_t value);

    FastNoiseLite() = default;
    explicit FastNoiseLite(int32_t seed) : seed_(seed) {}

    void setSeed(int32_t seed) { seed_ = seed; }
    void setFrequency(float frequency) { frequency_ = frequency; }
    void setNoiseType(NoiseType noiseType);
    void setRotationType3D(RotationType3D rotationType3D);
    void setFractalType(FractalType fractalType) { fractalType_ = fractalType; }
    // Also recomputes the fractal bounding.
    void setFractalOctaves(int32_t octaves);
    void setFractalLacunarity(float lacunarity) { lacunarity_ = lacunarity; }
    // Also recomputes the fractal bounding.
    void setFractalGain(float gain);
    void setFractalWeightedStrength(float weightedStrength) { weightedStrength_ = weightedStrength; }
    void setFractalPingPongStrength(float pingPongStrength) { pingPongStrength_ = pingPongStrength; }
    void setCellularDistanceFunction(CellularDistanceFunction function) { cellularDistanceFunction_ = function; }
    void setCellularReturnType(CellularReturnType returnType) { cellularReturnType_ = returnType; }
    void setCellularJitter(float jitter) { cellularJitter_ = jitter; }
    void setDomainWarpType(DomainWarpType domainWarpType);
    void setDomainWarpAmp(float domainWarpAmp) { domainWarpAmp_ = domainWarpAmp; }

    int32_t seed() const { return seed_; }
    float frequency() const { return frequency_; }
    NoiseType noiseType() const { return noiseType_; }
    RotationType3D rotationType3D() const { return rotationType3D_; }
    TransformType3D transformType3D() const { return transformType3D_; }
    FractalType fractalType() const { return fractalType_; }
    int32_t octaves() const { return octaves_; }
    float lacunarity() const { return lacunarity_; }
    float gain() const { return gain_; }
    float weightedStrength() const { return weightedStrength_; }
    float pingPongStrength() const { return pingPongStrength_; }
    float fractalBounding() const { return fractalBounding_; }
    CellularDistanceFunction cellularDistanceFunction() const { return cellularDistanceFunction_; }
    CellularReturnType cellularReturnType() const { return cellularReturnType_; }
    float cellularJitter() const { return cellularJitter_; }
    DomainWarpType domainWarpType() const { return domainWarpType_; }
    TransformType3D warpTransformType3D() const { return warpTransformType3D_; }
    float domainWarpAmp() const { return domainWarpAmp_; }

    // Noise at a position, about -1 to 1. Fractal types None and the two domain-warp
    // fractal types give the single noise.
    float getNoise(float x, float y) const;
    float getNoise(float x, float y, float z) const;

    // Moves the position by the domain warp (single, progressive or independent by the
    // fractal type); the noise type takes no part.
    void domainWarp(float& x, float& y) const;
    void domainWarp(float& x, float& y, float& z) const;

private:
    void updateTransformType3D();
    void updateWarpTransformType3D();
    void calculateFractalBounding();

    void transformNoiseCoordinate(float& x, float& y) const;
    void transformNoiseCoordinate(float& x, float& y, float& z) const;
    void transformDomainWarpCoordinate(float& x, float& y) const;
    void transformDomainWarpCoordinate(float& x, float& y, float& z) const;

    float genNoiseSingle(int32_t seed, float x, float y) const;
    float genNoiseSingle(int32_t seed, float x, float y, float z) const;
    float genFractalFBm(float x, float y) const;
    float genFractalFBm(float x, float y, float z) const;
    float genFractalRidged(float x, float y) const;
    float genFractalRidged(float x, float y, float z) const;
    float genFractalPingPong(float x, float y) const;
    float genFractalPingPong(float x, float y, float z) const;

    float singleCellular(int32_t seed, float x, float y) const;
    float singleCellular(int32_t seed, float x, float y, float z) const;
    float cellularResult(float distance0, float distance1, uint32_t closestHash) const;

    void domainWarpSingle(float& x, float& y) const;
    void domainWarpSingle(float& x, float& y, float& z) const;
    void domainWarpFractalProgressive(float& x, float& y) const;
    void domainWarpFractalProgressive(float& x, float& y, float& z) const;
    void domainWarpFractalIndependent(float& x, float& y) const;
    void domainWarpFractalIndependent(float& x, float& y, float& z) const;
    void doSingleDomainWarp(int32_t seed, float amp, float freq, float x, float y, float& xr, float& yr) const;
    void doSingleDomainWarp(int32_t seed, float amp, float freq, float x, float y, float z, float& xr, float& yr,
                            float& zr) const;

    // The eighteen settings, in the order the content records list them.
    int32_t seed_ = 1337;
    float frequency_ = 0.01f;
    NoiseType noiseType_ = NoiseType::OpenSimplex2;
    RotationType3D rotationType3D_ = RotationType3D::None;
    TransformType3D transformType3D_ = TransformType3D::DefaultOpenSimplex2;
    FractalType fractalType_ = FractalType::None;
    int32_t octaves_ = 3;
    float lacunarity_ = 2.0f;
    float gain_ = 0.5f;
    float weightedStrength_ = 0.0f;
    float pingPongStrength_ = 2.0f;
    float fractalBounding_ = 1 / 1.75f;
    CellularDistanceFunction cellularDistanceFunction_ = CellularDistanceFunction::EuclideanSq;
    CellularReturnType cellularReturnType_ = CellularReturnType::Distance;
    float cellularJitter_ = 1.0f;
    DomainWarpType domainWarpType_ = DomainWarpType::OpenSimplex2;
    TransformType3D warpTransformType3D_ = TransformType3D::DefaultOpenSimplex2;
    float domainWarpAmp_ = 1.0f;
};
