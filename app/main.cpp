/*
 * Program entry; all the work happens in RunStation.
 */
#include "app/Schwellwacht.h"

int main(int argc, char **argv)
{
    return RunStation(argc, argv);
}
