// Load-time curves.
#pragma once

// Value F, slope DF and curvature D2F at time T of the load-time curve TC (NPTC pairs of time
// and value; a periodic curve is marked by its period); LC names the curve in messages.
void TIMFUN(const double* TC, const double& T, double& F, double& DF, double& D2F,
            const int& NPTC, const int& LC);
