// The common base of the synthesizer's signal units: one sample in, one sample out.
#pragma once

class Filter {
public:
    virtual ~Filter() = default;
    virtual float Process(float input) = 0;
};
