#include "dsp/Glide.h"

#include <gtest/gtest.h>

TEST (Glide, TakesTheFirstTargetAtOnceAndGlidesToEveryLaterOne)
{
    Glide<> glide;
    glide.prepare (1000.0, 0.01); // ten steps

    glide.setTarget (4.0f);
    EXPECT_FALSE (glide.isSmoothing());
    EXPECT_FLOAT_EQ (glide.getCurrentValue(), 4.0f);

    glide.setTarget (5.0f);
    EXPECT_FLOAT_EQ (glide.getNextValue(), 4.1f);

    // A restart (a stage's reset) makes the next target the first again, mid-glide or not.
    glide.restart();
    glide.setTarget (2.0f);
    EXPECT_FALSE (glide.isSmoothing());
    EXPECT_FLOAT_EQ (glide.getCurrentValue(), 2.0f);
}

TEST (Glide, StartingFromZeroGlidesToTheFirstTargetToo)
{
    Glide<> glide { GlideStart::fromZero };
    glide.prepare (1000.0, 0.01);
    glide.setTarget (1.0f);
    EXPECT_FLOAT_EQ (glide.getNextValue(), 0.1f);

    glide.settle();
    EXPECT_FALSE (glide.isSmoothing());
    EXPECT_FLOAT_EQ (glide.getCurrentValue(), 1.0f);
}
