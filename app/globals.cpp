// The program's global objects, constructed in one fixed order.
