#include "RunRequest.h"

#include <thread>

bool RunRequest::HasSecondCore()
{
    return std::thread::hardware_concurrency() > 1;
}
