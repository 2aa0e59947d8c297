// Mono feedback delay of the output chain: a fixed line of 441000 samples (ten seconds at
// 44100 Hz) inside the object, never allocated while running. Audio thread.
#pragma once

class Delay {
public:
    static constexpr int kLineLength = 441000;

    Delay() { Clear(); }

    // All cells 0, the full line as the length.
    virtual void Clear();

    // Returns the input plus the echo, limited to -1..+1; the line itself is not limited.
    virtual float Process(float x)
    {
        const float d = buffer[position];
        buffer[position] = x + d * feedback;
        if (length > 0)
            position = (position + 1) % length;
        const float y = x + d;
        return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
    }

    // Length as a percentage of the line, feedback as a percentage; both 0..100.
    void SetTimeAndFeedback(float timePercent, float feedbackPercent);
    // The caller keeps samples within 0..kLineLength; a longer one is cut to the line.
    void SetLengthSamples(int samples);
    void SetFeedback(float feedbackPercent);

    int Length() const { return length; }
    float Feedback() const { return feedback; }

private:
    float buffer[kLineLength];
    int position = 0;
    float feedback = 0.0f;
    int length = kLineLength;
};
