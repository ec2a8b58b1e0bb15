// main() for test programs that use JUCE: timers, the value tree state and
// async updates need the message manager to exist.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
