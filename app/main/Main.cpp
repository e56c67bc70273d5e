#include "app/application/TarnilToolApplication.h"

START_JUCE_APPLICATION(TarnilToolApplication)
