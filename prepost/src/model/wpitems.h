// Item codes of the study model's property sets that the pre- and post-processing read, by the
// set they belong to. An item's value is its first value unless said otherwise.
#pragma once

#include <cstdint>

// ---- Process conditions: links to the other sets (two values: set type, set label) ---------
inline constexpr int32_t kWpLinkPartMaterial = 20020;  // also an insert's material of kind 1
inline constexpr int32_t kWpLinkSecondShotMaterial = 20021;
inline constexpr int32_t kWpLinkInsertMaterialOfKind2 = 20023;  // E and nu given directly
inline constexpr int32_t kWpLinkAnalysisParameters = 20032;
inline constexpr int32_t kWpLinkTemperatures = 20040;
// Of the process set of type 40010: a linked set forces the ordinary post-processing path.
inline constexpr int32_t kWpLinkDeactivation = 20042;

// ---- Analysis parameters --------------------------------------------------------------------
inline constexpr int32_t kWpItemAnalysisKind = 610;            // 1 linear .. 5 creep
inline constexpr int32_t kWpItemSecondShotAnalysisKind = 617;  // with the second-shot selector
inline constexpr int32_t kWpItemOrderChoice = 854;             // element order minus 1
inline constexpr int32_t kWpItemElementOrder = 609;            // element order (read after 854)
// Kept as a word of 0 to 4; non-zero switches a field of the engine's control card D on and
// has the post-processing of a nonlinear run with interface results read the stresses of
// every load step.
inline constexpr int32_t kWpItemStepStresses = 615;
inline constexpr int32_t kWpItemSolverChoice = 658;
inline constexpr int32_t kWpItemSolutionMethod = 670;  // nonlinear control mode 1 to 5
inline constexpr int32_t kWpItemStepLimit = 672;       // increment count
inline constexpr int32_t kWpItemStepValue = 678;
inline constexpr int32_t kWpItemIterationLimit = 676;
inline constexpr int32_t kWpItemIterationValue = 677;
inline constexpr int32_t kWpItemTolerance = 318;
inline constexpr int32_t kWpItemInitialVectorSwitch = 665;
inline constexpr int32_t kWpItemInitialVector = 666;  // three values
// The two factors of the engine's control card E (674 first, then 673).
inline constexpr int32_t kWpItemControlFactorA = 674;
inline constexpr int32_t kWpItemControlFactorB = 673;
inline constexpr int32_t kWpItemMethodWords = 671;  // two values, solution method 4
// Load factors: the first one (methods 1 and 5), the table of method 2, the first one of
// method 3, the table of method 4.
inline constexpr int32_t kWpItemLoadFactor = 683;
inline constexpr int32_t kWpItemLoadFactorTable = 675;
inline constexpr int32_t kWpItemMethod3LoadFactor = 661;
inline constexpr int32_t kWpItemMethod4LoadFactors = 669;
inline constexpr int32_t kWpItemEigenCount = 684;
inline constexpr int32_t kWpItemEigenTolerance = 685;
inline constexpr int32_t kWpItemEigenSwitch = 686;
// 0 switches the residual-stress data of the materials off.
inline constexpr int32_t kWpItemResidualStressSwitch = 36000;

// ---- Processing temperatures ------------------------------------------------------------------
inline constexpr int32_t kWpItemAmbientTemperature = 11000;  // K

// ---- Materials ----------------------------------------------------------------------------------
inline constexpr int32_t kWpItemDensity = 1001;
inline constexpr int32_t kWpItemTait = 1004;  // 13 specific-volume coefficients
// With the second-shot selector: ten values, the first the reference temperature, and the ten
// specific-volume coefficients.
inline constexpr int32_t kWpItemSelectorTaitReference = 1025;
inline constexpr int32_t kWpItemSelectorTait = 1026;
inline constexpr int32_t kWpItemReferenceTemperature = 1550;
inline constexpr int32_t kWpItemElastic = 1602;        // E1, E2, nu12, nu23, G12
inline constexpr int32_t kWpItemExpansion = 1702;      // alpha1, alpha2
inline constexpr int32_t kWpItemStressOptical = 1750;  // c1, c2 (optional)
inline constexpr int32_t kWpItemFamily = 1995;         // its text names the family ("Amorphous")
// Residual-stress data indicators: one or two blocks of 14 values (3011 where 3001 is absent).
inline constexpr int32_t kWpItemResidualIndicators = 3001;
inline constexpr int32_t kWpItemResidualIndicatorsOther = 3011;
// Insert materials of kind 2.
inline constexpr int32_t kWpItemInsertElastic = 8300;    // E, nu
inline constexpr int32_t kWpItemInsertExpansion = 8420;  // alpha

// ---- Element sets -------------------------------------------------------------------------------
inline constexpr int32_t kWpItemInsertTemperature = 927;     // required of an insert
inline constexpr int32_t kWpItemInsertMaterialKind = 20019;  // 1 or 2: which link names it
inline constexpr int32_t kWpItemShotOfPart = 30722;  // 2: the tetrahedra are the second shot
// Non-zero: the tetrahedra stay out of the analysis (absent: those of type 50401 do).
inline constexpr int32_t kWpItemLeftOut = 30112;

// ---- Boundary conditions ----------------------------------------------------------------------
inline constexpr int32_t kWpItemAppliesTo = 30365;  // 1 stress, 2 warpage, 3 both
// Displacement constraints: codes (1 fixed, 2 free, 3 prescribed) of the translations and the
// rotations, three values each, and the prescribed values (x, y, z each).
inline constexpr int32_t kWpItemTranslationCodes = 30304;
inline constexpr int32_t kWpItemRotationCodes = 30306;
inline constexpr int32_t kWpItemPrescribedTranslation[3] = {30370, 30380, 30390};  // m
inline constexpr int32_t kWpItemPrescribedRotation[3] = {30400, 30410, 30420};     // rad
// Elastic supports: the stiffness of freedom k is item kWpItemStiffness + k, k = 0 .. 5.
inline constexpr int32_t kWpItemStiffness = 30461;
// Loads.
inline constexpr int32_t kWpItemForce[3] = {30310, 30320, 30330};            // N
inline constexpr int32_t kWpItemMoment[3] = {30340, 30350, 30360};           // N m
inline constexpr int32_t kWpItemTraction[3] = {30443, 30444, 30445};         // Pa
inline constexpr int32_t kWpItemPressure = 30430;                            // Pa
inline constexpr int32_t kWpItemElementTraction[3] = {30450, 30451, 30452};  // N/m^3
