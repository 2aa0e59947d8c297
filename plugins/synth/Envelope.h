// Attack-decay-sustain-release generator with a one-pole smoother on its output. Counts
// time in samples of 44100 Hz whatever the host's rate. Audio thread.
#pragma once

class Envelope {
public:
    enum Stage { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kIdle = 4 };

    Envelope();

    // The next Process restarts the envelope from 0.
    virtual void Trigger();
    // Process reads the gate only in sustain and idle. A note let go during attack or decay
    // therefore still completes both stages before its release begins.
    virtual void Release() { gate = false; }

    // Times in seconds; a time equal to the stored one keeps its increment.
    void SetParameters(float attack, float decay, float sustainLevel, float release);

    float Process()
    {
        float target = 0.0f;
        switch (stage) {
        case kAttack:
            pos += attackInc;
            if (pos >= 1.0f) {
                stage = kDecay;
                pos = 0.0f;
                target = 1.0f;
            } else {
                target = pos;
            }
            break;
        case kDecay:
            pos += decayInc;
            if (pos >= 1.0f) {
                stage = kSustain;
                pos = 0.0f;
                target = sustain;
            } else {
                // A straight fall from 1 to the sustain level: with sustain 0.3 and pos 0.5 the
                // target is 0.3 + 0.5 * 0.7 = 0.65.
                target = sustain + (1.0f - pos) * (1.0f - sustain);
            }
            break;
        case kSustain:
            if (!gate) {
                stage = kRelease;
                pos = 0.0f;
            }
            target = sustain;
            break;
        case kRelease:
            pos += releaseInc;
            if (pos >= 1.0f) {
                stage = kIdle;
                pos = 0.0f;
                target = 0.0f;
            } else {
                // Release is entered only from sustain, so its ramp can start at the sustain
                // level.
                target = sustain * (1.0f - pos);
            }
            break;
        default:
            if (gate) {
                pos = 0.0f;
                // Clears the smoother as well, or the new attack would begin with the tail of the
                // old note.
                value = 0.0f;
                stage = kAttack;
                return 0.0f;
            }
            target = 0.0f;
            break;
        }
        // Covers a tenth of the remaining distance per sample: from 0 toward 1 it yields 0.1, then
        // 0.19. The output trails the target and goes on fading in idle.
        value = target + 0.9f * (value - target);
        return value;
    }

    float GetValue() const { return value; }
    // The gate is tested too because Trigger sets the stage to idle until the next Process.
    bool IsFinished() const { return stage == kIdle && !gate; }

    int GetStage() const { return stage; }
    bool GetGate() const { return gate; }
    float AttackInc() const { return attackInc; }
    float DecayInc() const { return decayInc; }
    float ReleaseInc() const { return releaseInc; }

private:
    float attackTime;
    float attackInc;
    float decayTime;
    float decayInc;
    float sustain;
    float releaseTime;
    float releaseInc;
    float value;
    bool gate;
    int stage;
    float pos;
};
