/*
 * Builds the application object and hands it to ServerStart::run, whose result is the exit code.
 */
#include "app/ServerStart.h"
#include "framework/core/boxes/KxnApplication.h"

int main(int argc, char *argv[])
{
    KxnApplication app(argc, argv);
    return ServerStart::run(app);
}
