@echo off
rem Startet pelox-ausgabe.exe mit der simulierten Pelox.dll aus diesem Ordner: zwei Karten, die
rem nichts zeichnen. Zum Ausprobieren ohne Karten.
start "" "%~dp0..\pelox-ausgabe.exe" --bibliothek "%~dp0Pelox.dll"
