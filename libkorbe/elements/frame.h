// The thin-walled space-frame element (group type 5): two or three nodes with seven freedoms
// each (u_x, u_y, u_z, theta_x, theta_y, theta_z as global components, then the warping
// freedom psi, the rate of twist), its cross sections, kernels, fibre plasticity, stress
// listing and the helpers of the element-load conversion.
//
// Conventions shared by all routines here: arguments by reference, arrays as pointers to
// their first element, read 1-based; element vectors and the packed element matrix follow the
// freedoms node by node (7 per node). The section axes S and T are the frame vectors e2 and e3
// of each station, e1 being the unit tangent.
//
// A geometric set (NGQ reals) holds: 2..4 the attitude node, 5 the warping code IWRP, 6 the
// median-line point count NMD, 7 the segment count NSG (0: properties given directly), 8 the
// sectorial origin IOR, 9 the rigidity multiplier RMUL, 10 and 11 the pretwist at nodes 1 and
// 2 (degrees as read, radians once BMSECT has run). A direct set continues with SSC, TSC, A,
// AS, AT, ISS, ITT, KSV, SS, ST, AST, IST, IWW, SW, ISW, ITW and the four second-order
// integrals (12..31). A median-line set continues with its points (label, s, t from 12), its
// segments (IA, IB, thickness, NSTAT, NLAYR from 3 NMD + 12) and, at P = 3 NMD + 5 NSG + 12, the
// computed block SSC, TSC, shear factor, AS, AT, AST, A, SS, ST, SW, ISS, ITT, IST, ISW, ITW,
// IWW, KSV followed by L, Q, R, WPGA, WPGB of every segment.
//
// Gauss-point state (WA, NWG words per axial station, NGR stations): 1..7 initial strains,
// 9.. the fibre triples (axial stress, shear stress, yield stress) of the plastic path, NWG-16 ..
// NWG-9 the second strain set, NWG-8 .. NWG-2 the stored resultants N, Q_s, Q_t, M_s, M_t,
// T_sv, B, NWG-1 the W word and NWG the reference Jacobian of the station.
#pragma once

#include <string_view>

#include "elements/elcontext.h"

// ---- the element routine ----

// Element routine of group type 5 for passes 1 (step start), 2 (equilibrium iteration), 3
// (state update and stresses) and 5 (mass). Reads PROPM (1 E, 2 Poisson's ratio, 4 hardening
// modulus, 5 density), the geometric set PROPG, COORD, EDIS, EDINC and the words MODEX, NLOPT,
// MTMOD, NWG, NWA, IEL, IELEXT, IGRP, NNOD, NDOFE, NGR, NOMAT1, NOMAT3, KPASS, IMASS, FACEPS,
// FACPRV, FACCUR, RONE, INCIS, KSUB, KLIN; adds into S, ELOD and ELODI and updates the station
// blocks of WA. With KSUB 2 it takes the translations of EDINC off COORD. MTMOD below 3 is the
// elastic path, 3, 4 and 7 and above the fibre path. An element outside what the routine
// serves (2 or 3 nodes, 1 to 10 stations that WA holds, warping code 0 or 1, mass type 1 to 3,
// material codes 5 and 6, fibres that do not fit the station blocks) stops the run with error
// 1 naming the element and group, and so does an attitude node on the element axis; a zero
// length stops it with error 56.
void ELFRAM(ElementContext& E);

// ---- cross sections ----

// Completes the NGPS geometric sets of NGQ reals of a space-frame group: the pretwist to
// radians, and for median-line sets the section integration (centroid, inertias, shear areas,
// torsion constant, shear centre, sectorial coordinates and warping integrals). At extra-output
// level 2 each set is listed on unit IOUT. A set that is not laid out consistently (points
// outside 1..NMD, coincident segment ends, a negative thickness, no area, a segment with
// fibres and fewer than 2 stations or 1 layer, more than 20 segments, too few words) stops
// the run with error 1 naming the set and group. While the input completes a space-frame
// group (GRPCTL of type 5), the group is checked too: an integration order above 5, the
// curve-based material codes 5 and 6, a fibre material with a direct section, and station
// blocks too short for the section's fibres are refused.
void BMSECT(double* PROPG, const int& NGPS, const int& NGQ, const int& IOUT);

// ---- kernels shared with the shell elements ----

// Axis AXIS (3) and angle ANGLE of the rotation matrix R (3 x 3, column by column).
void ROTVEC(const double* R, double* AXIS, double& ANGLE);

// ---- extrapolation ----

// Weights W(2) that extrapolate values from the two Gauss points -1/sqrt(3), +1/sqrt(3) of a
// line element to its end node NODE (1 at xi = -1, 2 at xi = +1). No caller in the system.
void EXTL2(double* W, const int& NODE);

// ---- stress listing ----

// Stress listing of a space-frame group on unit IOUT: per element (INFEL: its first column
// holds the element numbers) and output point (min(NGR, 2) of them, at -1/sqrt(3) and
// +1/sqrt(3)) the local resultants and, for fibre materials, the fibre stresses, as the
// listing-control word LSTCTL chooses. GPS is the geometric-set column of INFEL; MODNAM the
// 20-character module name. NGPS is not read.
void SPRFRM(const int* INFEL, const double* PROPG, const int* GPS, const double* WA,
            std::string_view MODNAM, const int& MTMOD, const int& NELE, const int& NGPS,
            const int& NGQ, const int& NWG, const int& NWA, const int& IGRP, const int& IOUT,
            const int& LSTCTL, const int& NGR, const int& MODEX);

// ---- helpers of the element-load conversion ----

// At point I of the N-point Gauss rule of a beam of NNOD nodes (coordinates X, 3 per node;
// geometric set PROPG): shape functions H, unit tangent E1, section axes E2 and E3, the
// weight W and the Jacobian DETJ = |dx/dxi|. With MODE 4 also the section area AREA and its
// centroid SC, TC; otherwise those three keep their values. NGQ (the words of a set) only
// bounds the reading. Coincident nodes or an attitude node on the element axis stop the run
// with error 1.
void BMSHAP(const double* X, const double* PROPG, double* H, double* E1, double* E2, double* E3,
            double& SC, double& TC, double& AREA, double& W, double& DETJ, const int& NNOD,
            const int& NGQ, const int& I, const int& N, const int& MODE);

// Fills the station blocks of a space-frame group (NELE elements, WA of NWA reals each, NGR
// stations of NWG reals): with a fibre material (MTMOD above 2) every fibre's yield stress
// from word 3 of the element's material set (MPS its set number; NGT fibres per station at
// most); then, when NSETS is positive, for every element with a data record (MARKS(e) > 0,
// record MARKS(e) of BLKLEN reals in VALUES, NVPN values per node): for elastic codes or
// KIND 6 to 8 the record's node values interpolated to the stations and added at word 1 (KIND
// 7), NWG - 8 (KIND 5) or NWG - 16; for MTMOD 4 with initial stresses (KIND 5) the stresses of
// the median-line points, interpolated to the stations and along each segment, as the axial
// stresses of the fibres. The node count of an element is NNM, or the magnitude of its last
// LM word (NDF words per element) when that word is negative. NMPS and NGPS are not read.
// Stations beyond 10, or data that do not fit the record or the fibres, stop the run with
// error 1.
void BMGATH(const double* PROPM, const double* PROPG, const int* MPS, const int* GPS,
            const int* LM, double* WA, const int* MARKS, const double* VALUES, const int& MTMOD,
            const int& NELE, const int& NMPS, const int& NGPS, const int& NMP, const int& NGQ,
            const int& NNM, const int& NDF, const int& NWG, const int& NWA, const int& NGR,
            const int& NGT, const int& NVPN, const int& BLKLEN, const int& NSETS,
            const int& KIND);
