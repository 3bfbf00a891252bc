// The network builder's parameter and instruction files attached to a node list
// (`SetParameterFile`) and their readers, which take single items by line position (lines counted
// from 1): width, depth and flow regression coefficients, gradient-fit parameters and model types.
// Each value is the first number at or after its line (blank lines are crossed); the next value is
// read from the following line. Coefficient readers set the list's `status` (-1 on failure, results
// left at -1); model-type readers return -1 on failure. Every failure is reported at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The file-name stems of the builder's files in the parameter directory (an extension follows);
// an existing file of another letter case is found as well.
inline constexpr std::string_view kParameterFileStem = "Omberlin_parameters.";
inline constexpr std::string_view kInstructionFileStem = "Omberlin_instructions.";

// Attaches the instruction file, then the parameter file, each on the first free unit from 11; the
// parameter file is not opened when the instruction file cannot be. Code 1 with the file's name on
// failure.
void SetParameterFile(CHANNELNODELIST_TYPE& list, std::string_view instructionFile,
                      std::string_view parameterFile);

// Lines 27-29, 24-26 and 42-44 of the parameter file. Each writes its label and the values.
void DepthParameters(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3);
void WidthParameters(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3);
void FlowCoefficients(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3);
// Lines 18-22 of the parameter file.
void GetGradientParameters(CHANNELNODELIST_TYPE& list, double& xgradMin, double& xgradMax, float& sgradMin,
                           float& sgradMax, std::int32_t& order);

// Lines 9, 8 and 10 of the instruction file, as read (any integer); -1 when it cannot be had.
std::int32_t DepthMethod(const CHANNELNODELIST_TYPE& list);
std::int32_t WidthMethod(const CHANNELNODELIST_TYPE& list);
std::int32_t FlowMethod(const CHANNELNODELIST_TYPE& list);

}  // namespace kestrand
