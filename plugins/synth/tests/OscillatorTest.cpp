// The band-limited sawtooth and pulse, the sine and the oscillator that switches them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

#include "Osc.h"
#include "SineWaveForm.h"
#include "WaveForm.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<double> Generate(WaveForm& w, int samples)
{
    std::vector<double> out(static_cast<size_t>(samples));
    for (double& s : out)
        s = w.Process(0.0f);
    return out;
}

// The impulses the ring delivered, recovered from the integrator's float output:
// pulse: v = y[n] - leak * y[n-1]; saw: v = (y[n] - leak * y[n-1]) / gain + dc.
std::vector<double> Impulses(const WaveForm& w, const std::vector<double>& y, bool saw, double previous = -0.5)
{
    std::vector<double> v(y.size());
    for (size_t n = 0; n < y.size(); ++n) {
        const double before = n == 0 ? previous : y[n - 1];
        const double step = y[n] - w.Leak() * before;
        v[n] = saw ? step / w.Gain() + w.Dc() : step;
    }
    return v;
}

TEST(WaveForm, ImpulseTableIsAWindowedSinc)
{
    auto w = std::make_unique<WaveForm>(WaveForm::kSaw);
    EXPECT_EQ(w->TableEntry(256), 1.0);
    // A zero crossing every 16 entries, symmetric around the centre.
    for (int k = 0; k < WaveForm::kTableSize; k += 16) {
        if (k != 256) {
            EXPECT_NEAR(w->TableEntry(k), 0.0, 1e-15) << k;
        }
    }
    for (int n = 1; n < 256; ++n)
        EXPECT_DOUBLE_EQ(w->TableEntry(256 + n), w->TableEntry(256 - n)) << n;
    EXPECT_NEAR(w->TableEntry(264), 0.6364625564693318, 1e-12);  // half a sample off centre
    EXPECT_NEAR(w->TableEntry(257), 0.993583016820409, 1e-12);
}

TEST(WaveForm, PeriodValuesAndEvents)
{
    struct Row {
        int type;
        double hertz;
        double width;
        double period;
        WaveForm::Event first;
        WaveForm::Event second;
    };
    const Row rows[] = {
        {WaveForm::kSaw, 441.0, 0.5, 100.0, {100, 0, 1}, {100, 0, 1}},
        {WaveForm::kPulse, 441.0, 0.25, 100.0, {25, 0, 1}, {75, 0, -1}},
        {WaveForm::kPulse, 441.0, 0.5, 100.0, {50, 0, 1}, {50, 0, -1}},
        {WaveForm::kSaw, 44100.0 / 100.5, 0.5, 100.5, {100, 0x80000000u, 1}, {100, 0x80000000u, 1}},
        {WaveForm::kPulse, 44100.0 / 100.5, 0.25, 100.5, {25, 0x20000000u, 1}, {75, 0x60000000u, -1}},
        {WaveForm::kPulse, 441.0, 0.0, 100.0, {0, 0, 1}, {100, 0, -1}},
        {WaveForm::kPulse, 441.0, 1.0, 100.0, {100, 0, 1}, {0, 0, -1}},
    };
    for (const Row& row : rows) {
        auto w = std::make_unique<WaveForm>(row.type);
        w->SetPulseWidth(row.width);
        w->SetFrequency(row.hertz);
        EXPECT_NEAR(w->Period(), row.period, 1e-9);
        EXPECT_NEAR(w->Dc(), 1.0 / row.period, 1e-12);
        EXPECT_NEAR(w->Gain(), row.period / (row.period - 1.0), 1e-12);
        EXPECT_NEAR(w->Leak(), std::pow(0.8, 1.0 / row.period), 1e-12);
        for (int i = 0; i < 2; ++i) {
            const WaveForm::Event& want = i == 0 ? row.first : row.second;
            const WaveForm::Event& got = w->GetEvent(i);
            EXPECT_EQ(got.samples, want.samples) << row.hertz << " " << row.width << " event " << i;
            EXPECT_NEAR(double(got.frac), double(want.frac), 2.0) << row.hertz << " " << row.width << " event " << i;
            EXPECT_EQ(got.amp, want.amp) << row.hertz << " " << row.width << " event " << i;
        }
    }
    // The sample rate counts only from the next SetFrequency.
    auto w = std::make_unique<WaveForm>(WaveForm::kSaw);
    w->SetFrequency(441.0);
    w->SetSampleRate(48000.0f);
    EXPECT_EQ(w->Period(), 100.0);
    w->SetFrequency(480.0);
    EXPECT_EQ(w->Period(), 100.0);
}

TEST(WaveForm, PulseImpulsesArriveSixteenSamplesLateAtTheirIntervals)
{
    auto w = std::make_unique<WaveForm>(WaveForm::kPulse);
    w->SetPulseWidth(0.25);
    w->SetFrequency(441.0);
    w->Reset();
    const auto y = Generate(*w, 400);
    const auto v = Impulses(*w, y, false);
    // +1 at 16, then -1 a quarter period later, +1 three quarters after that.
    for (size_t n = 0; n < v.size(); ++n) {
        double want = 0.0;
        if (n == 16 || n == 116 || n == 216 || n == 316)
            want = 1.0;
        else if (n == 41 || n == 141 || n == 241 || n == 341)
            want = -1.0;
        ASSERT_NEAR(v[n], want, 1e-6) << "sample " << n;
    }
    // Between the steps the integrator holds its level (leaking slowly toward zero).
    EXPECT_NEAR(y[15], -0.5 * std::pow(w->Leak(), 16.0), 1e-6);
    EXPECT_NEAR(y[30], y[16] * std::pow(w->Leak(), 14.0), 1e-6);
}

TEST(WaveForm, SawFallsBetweenImpulsesAndPlacesThemToSixteenthsOfASample)
{
    auto w = std::make_unique<WaveForm>(WaveForm::kSaw);
    w->SetFrequency(441.0);
    auto y = Generate(*w, 300);
    auto v = Impulses(*w, y, true);
    for (size_t n = 0; n < v.size(); ++n)
        ASSERT_NEAR(v[n], (n == 16 || n == 116 || n == 216) ? 1.0 : 0.0, 1e-5) << "sample " << n;
    // The ramp falls by dc * gain per sample, less what the leak takes back.
    const double fall = w->Dc() * w->Gain();
    EXPECT_NEAR(y[50] - w->Leak() * y[49], -fall, 1e-6);

    // A period of 100.5 samples: every second impulse falls half-way between two samples
    // and is shared equally by both.
    auto half = std::make_unique<WaveForm>(WaveForm::kSaw);
    half->SetFrequency(44100.0 / 100.5);
    y = Generate(*half, 260);
    v = Impulses(*half, y, true);
    EXPECT_NEAR(v[16], 1.0, 1e-5);
    EXPECT_NEAR(v[116], 0.6364625564693318, 1e-4);
    EXPECT_NEAR(v[117], 0.6364625564693318, 1e-4);
    EXPECT_NEAR(v[217], 1.0, 1e-5);
}

TEST(WaveForm, NewFrequencyKeepsTheScheduledImpulse)
{
    auto w = std::make_unique<WaveForm>(WaveForm::kPulse);
    w->SetFrequency(441.0);  // width 0.5: +1 at 16, -1 at 66, +1 at 116
    auto first = Generate(*w, 20);
    w->SetPulseWidth(0.25);
    w->SetFrequency(441.0);
    const auto rest = Generate(*w, 200);
    first.insert(first.end(), rest.begin(), rest.end());
    const auto v = Impulses(*w, first, false);
    // The -1 due at 66 stays there; only the interval after it is the new 75 samples.
    EXPECT_NEAR(v[66], -1.0, 1e-6);
    EXPECT_NEAR(v[116], 0.0, 1e-6);
    EXPECT_NEAR(v[141], 1.0, 1e-6);
    EXPECT_NEAR(v[166], -1.0, 1e-6);
}

TEST(WaveForm, ExtremeWidthsAndPeriodsStayFinite)
{
    // Width 0 or 1 puts the two opposite impulses next to each other: they largely cancel.
    auto rms = [](WaveForm& w) {
        double sum = 0.0;
        for (int n = 0; n < 20000; ++n) {
            const double s = w.Process(0.0f);
            if (n >= 4000)
                sum += s * s;
        }
        return std::sqrt(sum / 16000.0);
    };
    double level[3];
    const double widths[3] = {0.5, 0.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        auto w = std::make_unique<WaveForm>(WaveForm::kPulse);
        w->SetPulseWidth(widths[i]);
        w->SetFrequency(441.0);
        level[i] = rms(*w);
    }
    EXPECT_GT(level[0], 0.4);
    EXPECT_LT(level[1], level[0] * 0.25);
    EXPECT_LT(level[2], level[0] * 0.25);

    // Periods of about one sample and below, and absurdly long ones.
    for (double hertz : {44100.0, 44099.99, 44100.01, 60000.0, 1e7, 1e-6}) {
        for (int type : {WaveForm::kSaw, WaveForm::kPulse}) {
            auto w = std::make_unique<WaveForm>(type);
            w->SetFrequency(hertz);
            for (int n = 0; n < 5000; ++n)
                ASSERT_TRUE(std::isfinite(w->Process(0.0f))) << hertz << " type " << type;
        }
    }
}

TEST(SineWaveForm, FirstSampleAfterResetIsOneStepIn)
{
    struct Row {
        float rate;
        double hertz;
    };
    for (const Row& row : {Row{44100.0f, 440.0}, Row{48000.0f, 440.0}, Row{44100.0f, 11025.0}}) {
        SineWaveForm sine;
        sine.SetSampleRate(row.rate);
        sine.SetFrequency(row.hertz);
        sine.Process(0.0f);
        sine.Reset();
        EXPECT_FLOAT_EQ(sine.Process(0.0f), float(std::sin(kTwoPi * row.hertz / row.rate))) << row.rate;
    }
    SineWaveForm silent;
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(silent.Process(0.0f), 0.0f);
    EXPECT_EQ(silent.Phase(), 0.0);
    // The phase stays inside one turn, also for a frequency far above the rate.
    SineWaveForm fast;
    fast.SetSampleRate(1.0f);
    fast.SetFrequency(1e9);
    for (int n = 0; n < 100; ++n) {
        ASSERT_TRUE(std::isfinite(fast.Process(0.0f)));
        ASSERT_LT(fast.Phase(), kTwoPi);
    }
}

TEST(Osc, ShapeSelectionAndFrequencyReachOnlyTheCurrentWaveform)
{
    auto osc = std::make_unique<Osc>();
    EXPECT_EQ(osc->Current(), &osc->Saw());
    osc->SetFrequency(441.0f);
    EXPECT_EQ(osc->Saw().Period(), 100.0);
    EXPECT_NE(osc->Pulse().Period(), 100.0);

    osc->SetShape(7);
    EXPECT_EQ(osc->Current(), &osc->Saw());
    osc->SetShape(-1);
    EXPECT_EQ(osc->Current(), &osc->Saw());
    osc->SetShape(Osc::kPulse);
    EXPECT_EQ(osc->Current(), &osc->Pulse());
    osc->SetShape(Osc::kSine);
    EXPECT_EQ(osc->Current(), &osc->Sine());

    // The sine keeps its phase while another waveform plays.
    osc->SetFrequency(1000.0f);
    for (int n = 0; n < 10; ++n)
        osc->Process(0.0f);
    const double phase = osc->Sine().Phase();
    osc->SetShape(Osc::kSaw);
    for (int n = 0; n < 50; ++n)
        osc->Process(0.0f);
    osc->SetShape(Osc::kSine);
    EXPECT_EQ(osc->Sine().Phase(), phase);

    // The pulse width always goes to the pulse; it shows from its next SetFrequency.
    osc->SetPulseWidth(0.25f);
    osc->SetShape(Osc::kPulse);
    osc->SetFrequency(441.0f);
    EXPECT_EQ(osc->Pulse().GetEvent(0).samples, 25);

    // Every waveform follows the sample rate.
    osc->SetSampleRate(48000.0f);
    osc->SetFrequency(480.0f);
    EXPECT_EQ(osc->Pulse().Period(), 100.0);
    osc->SetShape(Osc::kSine);
    osc->ResetPhase();
    EXPECT_FLOAT_EQ(osc->Process(0.0f), float(std::sin(kTwoPi * 1000.0 / 48000.0)));
}

// --- band limiting -------------------------------------------------------------------

void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -kTwoPi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> t = a[i + k + len / 2] * w;
                a[i + k] = u + t;
                a[i + k + len / 2] = u - t;
                w *= step;
            }
        }
    }
}

struct AliasFigures {
    double offHarmonicDb;    // all energy off the harmonics against the harmonics' energy
    double strongestOffDb;   // the strongest bin off the harmonics against the fundamental
    double foldedDb;         // the strongest harmonic folded back from Nyquist..3/4 rate, against it
};

// The power in each frequency bin of `signal` under a 4-term Blackman-Harris window (main lobe four bins
// on each side), split into the bins around multiples of `fundamental` and the rest (DC
// excluded), and the peaks where the harmonics above Nyquist fold back to.
AliasFigures MeasureAliasing(const std::vector<double>& signal, double fundamental, double rate)
{
    const size_t n = signal.size();
    std::vector<std::complex<double>> bins(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = kTwoPi * double(i) / double(n);
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        bins[i] = signal[i] * window;
    }
    Fft(bins);
    std::vector<double> power(n / 2);
    for (size_t b = 0; b < n / 2; ++b)
        power[b] = std::norm(bins[b]);
    const double binHz = rate / double(n);
    const double lobe = 6.0;
    double harmonic = 0.0, other = 0.0, strongest = 0.0, fundamentalPeak = 0.0;
    for (size_t b = size_t(lobe) + 1; b < n / 2; ++b) {
        const double k = std::round(double(b) * binHz / fundamental);
        const bool onHarmonic = k >= 1.0 && std::fabs(double(b) - k * fundamental / binHz) <= lobe;
        if (onHarmonic) {
            harmonic += power[b];
            if (k == 1.0)
                fundamentalPeak = std::max(fundamentalPeak, power[b]);
        } else {
            other += power[b];
            strongest = std::max(strongest, power[b]);
        }
    }
    double folded = 0.0;
    for (int k = int(rate / 2 / fundamental) + 1; k * fundamental < 0.75 * rate; ++k) {
        const double f = k * fundamental;
        const double alias = std::fabs(f - std::round(f / rate) * rate);
        const long centre = std::lround(alias / binHz);
        for (long b = std::max(centre - 2, 0L); b <= centre + 2 && b < long(n / 2); ++b)
            folded = std::max(folded, power[size_t(b)]);
    }
    return {10.0 * std::log10(other / harmonic), 10.0 * std::log10(strongest / fundamentalPeak),
            10.0 * std::log10(folded / fundamentalPeak)};
}

TEST(BandLimiting, SawtoothAt1760HzKeepsAliasesFarBelowItsHarmonics)
{
    const double rate = 44100.0, hertz = 1760.0;
    const size_t n = 65536, settle = 8192;
    auto saw = std::make_unique<WaveForm>(WaveForm::kSaw);
    saw->SetFrequency(hertz);
    std::vector<double> limited(n), naive(n);
    for (size_t i = 0; i < settle; ++i)
        saw->Process(0.0f);
    for (size_t i = 0; i < n; ++i) {
        limited[i] = saw->Process(0.0f);
        // The trivial ramp for comparison: every harmonic above Nyquist folds back.
        const double phase = std::fmod(double(i + settle) * hertz / rate, 1.0);
        naive[i] = 2.0 * phase - 1.0;
    }
    const AliasFigures band = MeasureAliasing(limited, hertz, rate);
    const AliasFigures plain = MeasureAliasing(naive, hertz, rate);
    for (const auto& [name, f] : {std::pair<const char*, AliasFigures>{"band-limited", band}, {"trivial", plain}})
        std::printf("[ alias    ] %s saw at 1760 Hz: off-harmonic energy %.1f dB, strongest off-harmonic bin "
                    "%.1f dB, strongest folded harmonic %.1f dB\n",
                    name, f.offHarmonicDb, f.strongestOffDb, f.foldedDb);
    RecordProperty("off_harmonic_energy_db", std::to_string(band.offHarmonicDb));
    RecordProperty("strongest_folded_harmonic_db", std::to_string(band.foldedDb));
    // The measurement sees the folding of the trivial ramp ...
    EXPECT_GT(plain.offHarmonicDb, -20.0);
    EXPECT_GT(plain.foldedDb, -30.0);
    // ... and finds the band-limited one far cleaner: what the windowed sinc must stop just
    // above Nyquist comes back more than 40 dB below the fundamental. Most of the remaining
    // off-harmonic energy is one line at the repeat rate of the sub-sample placement
    // pattern (100 Hz here): the table's 16 phases sum to between 0.985 and 1, so the
    // impulse train's components near the sampling rate fold to low frequencies, where the
    // integrator raises them.
    EXPECT_LT(band.foldedDb, -40.0);
    EXPECT_LT(band.offHarmonicDb, -25.0);
    EXPECT_LT(band.offHarmonicDb, plain.offHarmonicDb - 12.0);
}

}  // namespace
