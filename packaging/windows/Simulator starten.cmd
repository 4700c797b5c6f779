@echo off
rem Startet pelox-ausgabe.exe mit der simulierten Pelox.dll aus diesem Ordner (zwei Karten) und
rem daneben die Vorschau, die zeigt, was die simulierten Karten zeichnen. Zum Ausprobieren ohne
rem Karten.
start "" "%~dp0..\pelox-ausgabe.exe" --vorschau --bibliothek "%~dp0Pelox.dll"
