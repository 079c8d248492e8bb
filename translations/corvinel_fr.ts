<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>Camera</name>
    <message>
        <source>Stand-in camera</source>
        <translation>Caméra de substitution</translation>
    </message>
    <message>
        <source>Cannot open the camera &quot;%1&quot;: CORVINEL_CAPTURE must be FORMAT:URL</source>
        <translation>Impossible d’ouvrir la caméra «&#xa0;%1&#xa0;»&#xa0;: CORVINEL_CAPTURE doit être de la forme FORMAT:URL</translation>
    </message>
    <message>
        <source>Cannot open the camera %1: %2</source>
        <translation>Impossible d’ouvrir la caméra %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>this system has no capture input called &quot;%1&quot;</source>
        <translation>ce système n’a pas d’entrée de capture nommée «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>la mémoire est épuisée</translation>
    </message>
    <message>
        <source>no decoder for its video</source>
        <translation>aucun décodeur pour sa vidéo</translation>
    </message>
    <message>
        <source>it delivers no video</source>
        <translation>elle ne fournit aucune vidéo</translation>
    </message>
    <message>
        <source>cannot decode its video (%1)</source>
        <translation>sa vidéo ne peut pas être décodée (%1)</translation>
    </message>
    <message>
        <source>it stopped delivering video</source>
        <translation>elle a cessé de fournir de la vidéo</translation>
    </message>
    <message>
        <source>it stopped delivering video (%1)</source>
        <translation>elle a cessé de fournir de la vidéo (%1)</translation>
    </message>
</context>
<context>
    <name>CaptureMode</name>
    <message>
        <source>%1 fps</source>
        <translation>%1 i/s</translation>
    </message>
    <message>
        <source>the camera kept in the settings, %1, is not connected; using %2</source>
        <translation>la caméra gardée dans les réglages, %1, n’est pas branchée&#x202f;; utilisation de %2</translation>
    </message>
    <message>
        <source>the camera mode kept in the settings, %1, is not offered by %2; using %3</source>
        <translation>le mode de caméra gardé dans les réglages, %1, n’est pas proposé par %2&#x202f;; utilisation de %3</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 “%2”: %3 (see corvinel --help)</source>
        <translation>%1 «&#xa0;%2&#xa0;»&#xa0;: %3 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the movie to write needs a name</source>
        <translation>le film à écrire doit avoir un nom</translation>
    </message>
    <message>
        <source>a size is WIDTHxHEIGHT, from 2 to %1 pixels a side</source>
        <translation>une taille s’écrit LARGEURxHAUTEUR, de 2 à %1 pixels de côté</translation>
    </message>
    <message>
        <source>the trail&apos;s length is a whole number of frames from 1</source>
        <translation>la longueur de la traînée est un nombre entier d’images, à partir de 1</translation>
    </message>
    <message>
        <source>the passes are a whole number from 1</source>
        <translation>les passages sont un nombre entier, à partir de 1</translation>
    </message>
    <message>
        <source>the mode is normal, stacked or spinning</source>
        <translation>le mode est normal, stacked (empilé) ou spinning (tournant)</translation>
    </message>
    <message>
        <source>a view is LONGITUDE,LATITUDE[,DISTANCE]: degrees from -360 to 360 and from -90 to 90, and a distance from %1 to %2 (default %3)</source>
        <translation>une vue s’écrit LONGITUDE,LATITUDE[,DISTANCE]&#xa0;: en degrés de -360 à 360 et de -90 à 90, et une distance de %1 à %2 (par défaut %3)</translation>
    </message>
    <message>
        <source>at most two views: where the camera starts and where it ends</source>
        <translation>deux vues au plus&#xa0;: là où la caméra part et là où elle arrive</translation>
    </message>
    <message>
        <source>a viewpoint is one of the letters a to z</source>
        <translation>un point de vue est l’une des lettres de a à z</translation>
    </message>
    <message>
        <source>“%1” was taken as an option of Qt&apos;s; to open the file of that name: corvinel -- %1</source>
        <translation>«&#xa0;%1&#xa0;» a été pris pour une option de Qt&#x202f;; pour ouvrir le fichier de ce nom&#xa0;: corvinel -- %1</translation>
    </message>
    <message>
        <source>--rate needs a value (see corvinel --help)</source>
        <translation type="vanished">--rate demande une valeur (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--rate “%1”: the rate is pictures a second, from 0.01 to 100000, as 240 or 30000/1001 (see corvinel --help)</source>
        <translation>--rate «&#xa0;%1&#xa0;»&#xa0;: la cadence est en images par seconde, de 0.01 à 100000, par exemple 240 ou 30000/1001 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>%1 needs a value (see corvinel --help)</source>
        <translation>%1 demande une valeur (voir corvinel --help)</translation>
    </message>
    <message>
        <source>unknown option “%1”; to open a file of that name: corvinel -- %1 (see corvinel --help)</source>
        <translation>option inconnue «&#xa0;%1&#xa0;»&#x202f;; pour ouvrir un fichier de ce nom&#xa0;: corvinel -- %1 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the options --size, --length, --mode, --mirror, --passes, --from, --to and --view go with --export OUT.mp4 (see corvinel --help)</source>
        <translation type="vanished">les options --size, --length, --mode, --mirror, --passes, --from, --to et --view vont avec --export SORTIE.mp4 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--from and --to name the glide&apos;s two viewpoints: give both, or neither (see corvinel --help)</source>
        <translation>--from et --to nomment les deux points de vue du glissement&#xa0;: donnez les deux, ou aucun (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--view and --from/--to both place the camera: give one of them (see corvinel --help)</source>
        <translation>--view et --from/--to placent tous deux la caméra&#xa0;: donnez l’un des deux (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--export needs exactly one MOVIE to read (see corvinel --help)</source>
        <translation>--export demande exactement un FILM à lire (voir corvinel --help)</translation>
    </message>
    <message>
        <source>one movie at a time: “%1” opens, and %2 is not opened</source>
        <translation>un film à la fois&#xa0;: «&#xa0;%1&#xa0;» s’ouvre, et %2 n’est pas ouvert</translation>
    </message>
    <message>
        <source>one movie at a time: “%1” opens, and %2 are not opened</source>
        <translation>un film à la fois&#xa0;: «&#xa0;%1&#xa0;» s’ouvre, et %2 ne sont pas ouverts</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>«&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>%1 “%2”: the time is seconds into the movie, from 0, as 2.5 (see corvinel --help)</source>
        <translation>%1 «&#xa0;%2&#xa0;»&#xa0;: le temps se compte en secondes dans le film, à partir de 0, comme 2.5 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--from-time and --to-time go with --export OUT.mp4 (see corvinel --help)</source>
        <translation type="vanished">--from-time et --to-time vont avec --export OUT.mp4 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--to-time %1 comes before --from-time %2: the part written ends after it starts (see corvinel --help)</source>
        <translation>--to-time %1 vient avant --from-time %2&#xa0;: la partie écrite finit après son début (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the stride is 1, 2, 3, 4, 5, 10, 20, 50 or 100</source>
        <translation>l’intervalle vaut 1, 2, 3, 4, 5, 10, 20, 50 ou 100</translation>
    </message>
    <message>
        <source>the options --size, --length, --stride, --mode, --mirror, --passes, --from, --to and --view go with --export OUT.mp4 (see corvinel --help)</source>
        <translation type="vanished">les options --size, --length, --stride, --mode, --mirror, --passes, --from, --to et --view vont avec --export SORTIE.mp4 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the duration is seconds, more than 0 and at most %1</source>
        <translation>la durée se compte en secondes, plus de 0 et au plus %1</translation>
    </message>
    <message>
        <source>the delay is seconds, from 0 to %1</source>
        <translation>le différé se compte en secondes, de 0 à %1</translation>
    </message>
    <message>
        <source>the sensitivity is a whole number from %1 to %2</source>
        <translation>la sensibilité est un nombre entier de %1 à %2</translation>
    </message>
    <message>
        <source>the picture to write needs a name</source>
        <translation>l’image à écrire doit avoir un nom</translation>
    </message>
    <message>
        <source>--record and --export are two things: give one of them (see corvinel --help)</source>
        <translation>--record et --export sont deux choses&#xa0;: donnez l’une des deux (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the options --duration and --delay go with --record OUT.mp4 (see corvinel --help)</source>
        <translation>les options --duration et --delay vont avec --record SORTIE.mp4 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--record needs --duration SECONDS: how long to record (see corvinel --help)</source>
        <translation>--record demande --duration SECONDES&#xa0;: combien de temps filmer (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--record takes --size, --length and --mode; --mirror, --passes, --from, --to and --view go with --export (see corvinel --help)</source>
        <translation>--record prend --size, --length et --mode&#xa0;; --mirror, --passes, --from, --to et --view vont avec --export (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--record records the camera: it reads no MOVIE (see corvinel --help)</source>
        <translation>--record filme la caméra&#xa0;: il ne lit aucun FILM (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--export and --chrono each write from MOVIE: give one of them (see corvinel --help)</source>
        <translation>--export et --chrono écrivent chacun à partir du FILM&#xa0;: donnez l’un des deux (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the option --fade goes with --chrono OUT.png (see corvinel --help)</source>
        <translation>l’option --fade va avec --chrono SORTIE.png (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--stride goes with --export OUT.mp4 or --chrono OUT.png (see corvinel --help)</source>
        <translation>--stride va avec --export SORTIE.mp4 ou --chrono SORTIE.png (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--sensitivity goes with --export OUT.mp4 or --chrono OUT.png (see corvinel --help)</source>
        <translation>--sensitivity va avec --export SORTIE.mp4 ou --chrono SORTIE.png (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--chrono needs exactly one MOVIE to read (see corvinel --help)</source>
        <translation>--chrono demande exactement un FILM à lire (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the options --size, --length, --mode, --mirror, --passes, --from, --to, --view and --moving-parts go with --export OUT.mp4 (see corvinel --help)</source>
        <translation>les options --size, --length, --mode, --mirror, --passes, --from, --to, --view et --moving-parts vont avec --export SORTIE.mp4 (voir corvinel --help)</translation>
    </message>
    <message>
        <source>--from-time and --to-time go with --export OUT.mp4 or --chrono OUT.png (see corvinel --help)</source>
        <translation>--from-time et --to-time vont avec --export SORTIE.mp4 ou --chrono SORTIE.png (voir corvinel --help)</translation>
    </message>
    <message>
        <source>the speed is 1/16, 1/8, 1/4, 1/2, 1, 2 or 4 (as 1/4 or 0.25)</source>
        <translation>la vitesse est 1/16, 1/8, 1/4, 1/2, 1, 2 ou 4 (écrite 1/4 ou 0.25)</translation>
    </message>
    <message>
        <source>--speed goes with --export OUT.mp4 (see corvinel --help)</source>
        <translation>--speed va avec --export SORTIE.mp4 (voir corvinel --help)</translation>
    </message>
</context>
<context>
    <name>DisplayCheck</name>
    <message>
        <source>DISPLAY is not set</source>
        <translation>DISPLAY n’est pas défini</translation>
    </message>
    <message>
        <source>the X server “%1” does not answer</source>
        <translation>le serveur X «&#xa0;%1&#xa0;» ne répond pas</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is not set</source>
        <translation>WAYLAND_DISPLAY n’est pas défini</translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR, where WAYLAND_DISPLAY&apos;s socket is, is not set</source>
        <translation>XDG_RUNTIME_DIR, où se trouve la prise de WAYLAND_DISPLAY, n’est pas défini</translation>
    </message>
    <message>
        <source>the Wayland compositor “%1” does not answer</source>
        <translation>le compositeur Wayland «&#xa0;%1&#xa0;» ne répond pas</translation>
    </message>
    <message>
        <source>no display to show the window on: %1 (corvinel --export works without one)</source>
        <translation>aucun affichage où montrer la fenêtre&#xa0;: %1 (corvinel --export s’en passe)</translation>
    </message>
    <message>
        <source>, and </source>
        <translation>, et </translation>
    </message>
</context>
<context>
    <name>DisplayLoss</name>
    <message>
        <source>the connection to the display was lost</source>
        <translation>la connexion à l’affichage a été perdue</translation>
    </message>
</context>
<context>
    <name>Export</name>
    <message>
        <source>signal %1</source>
        <translation>le signal %1</translation>
    </message>
    <message>
        <source>no viewpoint is kept on the letter %1 (in %2)</source>
        <translation>aucun point de vue n’est gardé sur la lettre %1 (dans %2)</translation>
    </message>
    <message>
        <source>exporting %1: %2 of %3 frames</source>
        <translation>export de %1&#xa0;: %2 images sur %3</translation>
    </message>
    <message>
        <source>, %1 frames/s</source>
        <translation>, %1 images/s</translation>
    </message>
    <message>
        <source>, %1 s left</source>
        <translation>, encore %1&#xa0;s</translation>
    </message>
    <message>
        <source>Could not write “%1”: %2 stopped the export.</source>
        <translation>Impossible d’écrire «&#xa0;%1&#xa0;»&#xa0;: %2 a arrêté l’export.</translation>
    </message>
    <message>
        <source>exported %1: %2 frames at %3×%4, %5 frames/s</source>
        <translation>%1 exporté&#xa0;: %2 images en %3×%4, %5 images/s</translation>
    </message>
    <message>
        <source>PNG picture, the view&apos;s size (*.png)</source>
        <translation>Image PNG, à la taille de la vue (*.png)</translation>
    </message>
    <message>
        <source>PNG picture, twice the view&apos;s size (*.png)</source>
        <translation>Image PNG, au double de la taille de la vue (*.png)</translation>
    </message>
    <message>
        <source>PNG picture, four times the view&apos;s size (*.png)</source>
        <translation>Image PNG, au quadruple de la taille de la vue (*.png)</translation>
    </message>
    <message>
        <source>%1 of %2 frames</source>
        <translation>%1 images sur %2</translation>
    </message>
    <message>
        <source>%1 frames</source>
        <translation>%1 images</translation>
    </message>
    <message>
        <source>, %1 frames per second</source>
        <translation>, %1 images par seconde</translation>
    </message>
    <message>
        <source>, %1 min %2 s left</source>
        <translation>, encore %1&#xa0;min %2&#xa0;s</translation>
    </message>
    <message>
        <source>Could not write “%1”: %2.</source>
        <translation>Impossible d’écrire «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>OpenGL has no off-screen surface here</source>
        <translation>OpenGL n’a pas de surface hors écran ici</translation>
    </message>
    <message>
        <source>OpenGL could not be set up off screen</source>
        <translation>OpenGL n’a pas pu être mis en place hors écran</translation>
    </message>
    <message>
        <source> (there is no display: run it under xvfb-run)</source>
        <translation> (il n’y a pas d’affichage&#xa0;: lancez-le sous xvfb-run)</translation>
    </message>
    <message>
        <source>OpenGL could not make a framebuffer of %1×%2</source>
        <translation>OpenGL n’a pas pu créer de tampon d’image de %1×%2</translation>
    </message>
    <message>
        <source>OpenGL could not take a picture of %1×%2</source>
        <translation>OpenGL n’a pas pu prendre une image de %1×%2</translation>
    </message>
    <message>
        <source>it was cancelled</source>
        <translation>l’export a été annulé</translation>
    </message>
    <message>
        <source>Could not read “%1”: %2.</source>
        <translation>Impossible de lire «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>its streams could not be read (%1)</source>
        <translation>ses flux n’ont pas pu être lus (%1)</translation>
    </message>
    <message>
        <source>it has no video that can be decoded</source>
        <translation>il n’a aucune vidéo qui puisse être décodée</translation>
    </message>
    <message>
        <source>its video decoder could not be set up</source>
        <translation>son décodeur vidéo n’a pas pu être mis en place</translation>
    </message>
    <message>
        <source>its video decoder could not be opened (%1)</source>
        <translation>son décodeur vidéo n’a pas pu être ouvert (%1)</translation>
    </message>
    <message>
        <source>it could not be read again from its start (%1)</source>
        <translation>il n’a pas pu être relu depuis son début (%1)</translation>
    </message>
    <message>
        <source>none of its pictures could be decoded</source>
        <translation>aucune de ses images n’a pu être décodée</translation>
    </message>
    <message>
        <source>it could not be read to its end (%1)</source>
        <translation>il n’a pas pu être lu jusqu’à sa fin (%1)</translation>
    </message>
    <message>
        <source>its pictures could not be converted</source>
        <translation>ses images n’ont pas pu être converties</translation>
    </message>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation>Impossible d’ouvrir «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>le disque est plein</translation>
    </message>
    <message>
        <source>the MP4 writer could not be set up</source>
        <translation>l’écriture MP4 n’a pas pu être mise en place</translation>
    </message>
    <message>
        <source>this FFmpeg has no H.264 encoder (libx264)</source>
        <translation>ce FFmpeg n’a pas d’encodeur H.264 (libx264)</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>la mémoire est épuisée</translation>
    </message>
    <message>
        <source>the H.264 encoder could not be opened (%1)</source>
        <translation>l’encodeur H.264 n’a pas pu être ouvert (%1)</translation>
    </message>
    <message>
        <source>this FFmpeg has no AAC encoder</source>
        <translation>ce FFmpeg n’a pas d’encodeur AAC</translation>
    </message>
    <message>
        <source>the AAC encoder could not be opened (%1)</source>
        <translation>l’encodeur AAC n’a pas pu être ouvert (%1)</translation>
    </message>
    <message>
        <source>its folder cannot be written (%1)</source>
        <translation>son dossier n’est pas accessible en écriture (%1)</translation>
    </message>
    <message>
        <source>the file could not be begun (%1)</source>
        <translation>le fichier n’a pas pu être commencé (%1)</translation>
    </message>
    <message>
        <source>the pictures could not be converted for H.264</source>
        <translation>les images n’ont pas pu être converties pour H.264</translation>
    </message>
    <message>
        <source>the file could not be completed (%1)</source>
        <translation>le fichier n’a pas pu être achevé (%1)</translation>
    </message>
    <message>
        <source>a picture could not be converted for H.264</source>
        <translation>une image n’a pas pu être convertie pour H.264</translation>
    </message>
    <message>
        <source>the encoder failed (%1)</source>
        <translation>l’encodeur a échoué (%1)</translation>
    </message>
    <message>
        <source>the size %1 is not one H.264 can be written at: its sides are even</source>
        <translation>la taille %1 ne peut pas être écrite en H.264&#xa0;: ses côtés doivent être pairs</translation>
    </message>
    <message>
        <source>the size %1 is more than can be exported here: from 2 to %2 pixels a side (%3) and at most %4 million pixels in all (%5)</source>
        <translation>la taille %1 dépasse ce qui peut être exporté ici&#xa0;: de 2 à %2 pixels de côté (%3) et au plus %4 millions de pixels en tout (%5)</translation>
    </message>
    <message>
        <source>OpenGL&apos;s limit here</source>
        <translation>la limite d’OpenGL ici</translation>
    </message>
    <message>
        <source>libx264&apos;s limit</source>
        <translation>la limite de libx264</translation>
    </message>
    <message>
        <source>for this machine&apos;s memory</source>
        <translation>pour la mémoire de cette machine</translation>
    </message>
    <message>
        <source>libavcodec&apos;s limit, %1×%2</source>
        <translation>la limite de libavcodec, %1×%2</translation>
    </message>
    <message>
        <source>the frame rate is unknown</source>
        <translation>la cadence d’images est inconnue</translation>
    </message>
    <message>
        <source>Could not write “%1”: it was cancelled.</source>
        <translation>Impossible d’écrire «&#xa0;%1&#xa0;»&#xa0;: l’export a été annulé.</translation>
    </message>
    <message>
        <source>Could not write “%1”: it could not take its place (%2).</source>
        <translation>Impossible d’écrire «&#xa0;%1&#xa0;»&#xa0;: le fichier n’a pas pu prendre sa place (%2).</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>c’est un dossier</translation>
    </message>
    <message>
        <source>it is a device, not a regular file</source>
        <translation>c’est un périphérique, pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is a pipe, not a regular file</source>
        <translation>c’est un tube, pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is a socket, not a regular file</source>
        <translation>c’est une prise (socket), pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is a special file, not a regular file</source>
        <translation>c’est un fichier spécial, pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is the movie being exported, “%1”</source>
        <translation>c’est le film en cours d’export, «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>no temporary name could be made beside it</source>
        <translation>aucun nom temporaire n’a pu être créé à côté</translation>
    </message>
    <message>
        <source>Could not export “%1”: %2 s to %3 s is not within the movie, which lasts %4 s.</source>
        <translation>Impossible d’exporter «&#xa0;%1&#xa0;»&#xa0;: de %2&#xa0;s à %3&#xa0;s n’est pas dans le film, qui dure %4&#xa0;s.</translation>
    </message>
    <message>
        <source>Could not export “%1”: %2 s to %3 s is not within the movie.</source>
        <translation>Impossible d’exporter «&#xa0;%1&#xa0;»&#xa0;: de %2&#xa0;s à %3&#xa0;s n’est pas dans le film.</translation>
    </message>
    <message>
        <source>wrote %1: %2 pictures over the background</source>
        <translation>%1 écrit&#xa0;: %2 images sur le fond</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Export Movie</source>
        <translation>Exporter le film</translation>
    </message>
    <message>
        <source>&amp;Size</source>
        <translation>&amp;Taille</translation>
    </message>
    <message>
        <source>&amp;Passes of the movie</source>
        <translation>&amp;Passages du film</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Caméra</translation>
    </message>
    <message>
        <source>The current &amp;view, held still</source>
        <translation>La &amp;vue actuelle, immobile</translation>
    </message>
    <message>
        <source>A &amp;glide from viewpoint</source>
        <translation>Un &amp;glissement du point de vue</translation>
    </message>
    <message>
        <source>to</source>
        <translation>à</translation>
    </message>
</context>
<context>
    <name>FeedbackNotes</name>
    <message>
        <source>Stacked mode</source>
        <translation>Mode empilé</translation>
    </message>
    <message>
        <source>Spinning mode</source>
        <translation>Mode tournant</translation>
    </message>
    <message>
        <source>Normal mode</source>
        <translation>Mode normal</translation>
    </message>
</context>
<context>
    <name>FrameRateDialog</name>
    <message>
        <source>Frame Rate</source>
        <translation>Cadence d’images</translation>
    </message>
    <message>
        <source>The pictures a second the movie was recorded at, and plays at
(as recorded: the file&apos;s own rate, 25 for an image sequence):</source>
        <translation>Les images par seconde auxquelles le film a été enregistré, et auxquelles il se lit
(comme enregistré&#xa0;: la cadence propre au fichier, 25 pour une suite d’images)&#xa0;:</translation>
    </message>
    <message>
        <source>as recorded</source>
        <translation>comme enregistré</translation>
    </message>
    <message>
        <source> per second</source>
        <translation> par seconde</translation>
    </message>
</context>
<context>
    <name>HelpWindows</name>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>

Licence: none chosen yet; all rights are reserved by the Corvinel developers.</source>
        <translation>

Licence&#xa0;: aucune n’est encore choisie&#x202f;; tous les droits sont réservés par les développeurs de Corvinel.</translation>
    </message>
</context>
<context>
    <name>ImageSequence</name>
    <message>
        <source>its files cannot be listed (%1)</source>
        <translation>ses fichiers ne peuvent pas être listés (%1)</translation>
    </message>
    <message>
        <source>it is a folder, and it holds no image sequence</source>
        <translation>c’est un dossier, et il ne contient aucune suite d’images</translation>
    </message>
    <message>
        <source>it is a folder holding %1 image sequences: open a picture of the one to show</source>
        <translation>c’est un dossier qui contient %1 suites d’images&#xa0;: ouvrez une image de celle à montrer</translation>
    </message>
</context>
<context>
    <name>InfoPanel</name>
    <message>
        <source>Info</source>
        <translation>Infos</translation>
    </message>
    <message>
        <source>Movie size</source>
        <translation>Taille du film</translation>
    </message>
    <message>
        <source>Movie rate</source>
        <translation>Cadence du film</translation>
    </message>
    <message>
        <source>Frame count</source>
        <translation>Nombre d’images</translation>
    </message>
    <message>
        <source>View size</source>
        <translation>Taille de la vue</translation>
    </message>
    <message>
        <source>Render rate</source>
        <translation>Cadence du rendu</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Moving parts</source>
        <translation>Parties mobiles</translation>
    </message>
</context>
<context>
    <name>InfoText</name>
    <message>
        <source>%1 at %2</source>
        <translation>%1 à %2</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>In the window. F10 opens the menu bar, where every command has an item (the menus themselves have no Alt letters: Alt with a letter glides to a viewpoint).</source>
        <translation>Dans la fenêtre. F10 ouvre la barre de menus, où chaque commande a son élément (les menus eux-mêmes n’ont pas de lettre Alt&#xa0;: Alt avec une lettre glisse vers un point de vue).</translation>
    </message>
    <message>
        <source>Ctrl+O, Ctrl+L</source>
        <translation>Ctrl+O, Ctrl+L</translation>
    </message>
    <message>
        <source>Open a movie; show the camera (mirrored).</source>
        <translation>Ouvrir un film&#x202f;; montrer la caméra (en miroir).</translation>
    </message>
    <message>
        <source>Ctrl+S, Ctrl+E</source>
        <translation>Ctrl+S, Ctrl+E</translation>
    </message>
    <message>
        <source>Save Picture (a PNG of the view); Export Movie (while a movie plays).</source>
        <translation>Enregistrer l’image (un PNG de la vue)&#x202f;; Exporter le film (pendant la lecture d’un film).</translation>
    </message>
    <message>
        <source>Ctrl+Alt+S</source>
        <translation>Ctrl+Alt+S</translation>
    </message>
    <message>
        <source>Save Picture Now: the PNG at once, under the name Save Picture offers.</source>
        <translation>Enregistrer l’image maintenant&#xa0;: le PNG tout de suite, sous le nom que propose Enregistrer l’image.</translation>
    </message>
    <message>
        <source>drag, Ctrl+mouse</source>
        <translation>glisser, Ctrl+souris</translation>
    </message>
    <message>
        <source>Pan; orbit.</source>
        <translation>Déplacer&#x202f;; tourner autour.</translation>
    </message>
    <message>
        <source>Up, Down (held)</source>
        <translation>Haut, Bas (maintenues)</translation>
    </message>
    <message>
        <source>Zoom in, out.</source>
        <translation>Rapprocher, éloigner.</translation>
    </message>
    <message>
        <source>wheel</source>
        <translation>molette</translation>
    </message>
    <message>
        <source>Zoom in, out: a notch as far as one step of a held Up or Down.</source>
        <translation>Rapprocher, éloigner&#xa0;: un cran autant qu’un pas de Haut ou Bas maintenue.</translation>
    </message>
    <message>
        <source>space</source>
        <translation>espace</translation>
    </message>
    <message>
        <source>Play or pause.</source>
        <translation>Lire ou mettre en pause.</translation>
    </message>
    <message>
        <source>Right, Left</source>
        <translation>Droite, Gauche</translation>
    </message>
    <message>
        <source>While paused: the next picture, or the one before; while playing: 5 s on or back.</source>
        <translation>En pause&#xa0;: l’image suivante, ou la précédente&#x202f;; en lecture&#xa0;: 5&#xa0;s en avant ou en arrière.</translation>
    </message>
    <message>
        <source>Shift+Right, Shift+Left</source>
        <translation>Maj+Droite, Maj+Gauche</translation>
    </message>
    <message>
        <source>60 s on or back.</source>
        <translation>60&#xa0;s en avant ou en arrière.</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Début</translation>
    </message>
    <message>
        <source>The movie&apos;s first picture.</source>
        <translation type="vanished">La première image du film.</translation>
    </message>
    <message>
        <source>] and [</source>
        <translation>] et [</translation>
    </message>
    <message>
        <source>The movie&apos;s speed up, down, from 1/16x to 4x (Playback, Speed).</source>
        <translation>La vitesse du film plus haute, plus basse, de 1/16x à 4x (Lecture, Vitesse).</translation>
    </message>
    <message>
        <source>, and .</source>
        <translation>, et .</translation>
    </message>
    <message>
        <source>Trail shorter, longer by five frames (also Ctrl+[ and Ctrl+]).</source>
        <translation>Traînée plus courte, plus longue de cinq images (aussi Ctrl+[ et Ctrl+]).</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>Glide back to the default view over 1 s (Shift+Esc or Alt+Esc: 5 s).</source>
        <translation>Revenir en glissant à la vue par défaut en 1&#xa0;s (Maj+Échap ou Alt+Échap&#xa0;: 5&#xa0;s).</translation>
    </message>
    <message>
        <source>letter</source>
        <translation>lettre</translation>
    </message>
    <message>
        <source>Glide to the viewpoint kept on that letter over 1 s (Alt+letter: 5 s).</source>
        <translation>Glisser en 1&#xa0;s vers le point de vue gardé sur cette lettre (Alt+lettre&#xa0;: 5&#xa0;s).</translation>
    </message>
    <message>
        <source>Ctrl+Alt+Super+letter</source>
        <translation>Ctrl+Alt+Super+lettre</translation>
    </message>
    <message>
        <source>Keep the current viewpoint on that letter.</source>
        <translation>Garder le point de vue actuel sur cette lettre.</translation>
    </message>
    <message>
        <source>Ctrl+Shift+N, S, P</source>
        <translation>Ctrl+Maj+N, S, P</translation>
    </message>
    <message>
        <source>Normal, stacked, spinning mode.</source>
        <translation>Mode normal, empilé, tournant.</translation>
    </message>
    <message>
        <source>Ctrl+1, 2, 3, Ctrl+F</source>
        <translation>Ctrl+1, 2, 3, Ctrl+F</translation>
    </message>
    <message>
        <source>Half, normal, double size; fill the screen.</source>
        <translation>Demi-taille, taille normale, taille double&#x202f;; remplir l’écran.</translation>
    </message>
    <message>
        <source>F11, double click</source>
        <translation>F11, double-clic</translation>
    </message>
    <message>
        <source>Full screen, and back (Esc does not leave it); there the menu bar shows at the top edge and with F10.</source>
        <translation>Plein écran, et retour (Échap n’en sort pas)&#x202f;; la barre de menus s’y montre au bord du haut et avec F10.</translation>
    </message>
    <message>
        <source>Ctrl+M, Ctrl++, Ctrl+-</source>
        <translation>Ctrl+M, Ctrl++, Ctrl+-</translation>
    </message>
    <message>
        <source>Mute; louder; quieter (kept across runs).</source>
        <translation>Couper le son&#x202f;; plus fort&#x202f;; moins fort (gardé d’une fois sur l’autre).</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>The info panel.</source>
        <translation>Le panneau d’infos.</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>View, Timeline: the timeline under the view, shown or hidden (kept across runs; hidden in full screen). A click on it goes to the picture there; a drag scrubs.</source>
        <translation>Affichage, Ligne de temps&#xa0;: la ligne de temps sous la vue, affichée ou masquée (gardée d’une fois sur l’autre&#x202f;; masquée en plein écran). Un clic dessus va à l’image à cet endroit&#x202f;; un glisser fait défiler le film.</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Window ▸ Keys: this list, in the window.</source>
        <translation>Fenêtre ▸ Touches&#xa0;: cette liste, dans la fenêtre.</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Quit.</source>
        <translation>Quitter.</translation>
    </message>
    <message>
        <source>The movie&apos;s first picture (the section&apos;s, when one is set).</source>
        <translation>La première image du film (celle de la section, quand il y en a une).</translation>
    </message>
    <message>
        <source>Ctrl+Shift+A, B, X</source>
        <translation>Ctrl+Maj+A, B, X</translation>
    </message>
    <message>
        <source>The section the movie loops within: its start, its end at the picture in front; clear it (Playback). Steps, jumps and Home stay inside it.</source>
        <translation>La section où le film tourne en boucle&#xa0;: son début, sa fin à l’image de devant&#xa0;; l’effacer (Lecture). Les pas, les sauts et Début restent dedans.</translation>
    </message>
    <message>
        <source>} and {</source>
        <translation>} et {</translation>
    </message>
    <message>
        <source>The trail&apos;s stride up, down: behind the newest picture, every 2nd to every 100th (View, Stride).</source>
        <translation>L’intervalle de la traînée plus grand, plus petit&#xa0;: derrière l’image la plus récente, une image sur 2 jusqu’à une sur 100 (Affichage, Intervalle).</translation>
    </message>
    <message>
        <source>Ctrl+Shift+D</source>
        <translation>Ctrl+Maj+D</translation>
    </message>
    <message>
        <source>The camera&apos;s next delay: off, 1, 2, 3, 5, 10, 20, 30 s (File, Camera, Delay).</source>
        <translation>Le différé suivant de la caméra&#xa0;: aucun, 1, 2, 3, 5, 10, 20, 30&#xa0;s (Fichier, Caméra, Différé).</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Ctrl+Shift+M</source>
        <translation>Ctrl+Maj+M</translation>
    </message>
    <message>
        <source>Moving parts: behind the front picture, the background is transparent (View, Moving Parts).</source>
        <translation>Parties mobiles&#xa0;: derrière l’image de devant, le fond est transparent (Affichage, Parties mobiles).</translation>
    </message>
    <message>
        <source>Ctrl+Shift+G</source>
        <translation>Ctrl+Maj+G</translation>
    </message>
    <message>
        <source>Live video: the scene as it is now becomes the background.</source>
        <translation>Vidéo en direct&#xa0;: la scène telle qu’elle est devient le fond.</translation>
    </message>
    <message>
        <source>Ctrl+Shift+, and .</source>
        <translation>Ctrl+Maj+, et .</translation>
    </message>
    <message>
        <source>Moving parts less, more sensitive (Ctrl+&lt; and Ctrl+&gt; as some layouts have them).</source>
        <translation>Parties mobiles moins, plus sensibles (Ctrl+&lt; et Ctrl+&gt; selon les claviers).</translation>
    </message>
    <message>
        <source>Record: start or end a recording of the view, live or a movie with the sound heard, into the Videos folder (File, Record).</source>
        <translation>Filmer&#xa0;: commencer ou finir un enregistrement de la vue, en direct ou d’un film avec le son entendu, dans le dossier Vidéos (Fichier, Filmer la vue).</translation>
    </message>
</context>
<context>
    <name>Libraries</name>
    <message>
        <source>No live video: %1</source>
        <translation>Pas de vidéo en direct&#xa0;: %1</translation>
    </message>
    <message>
        <source>No sound at speeds other than 1×: %1</source>
        <translation>Pas de son aux vitesses autres que 1×&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>LiveDelay</name>
    <message>
        <source>%1, %2 late (%3 asked for)</source>
        <translation>%1, %2 de retard (%3 demandées)</translation>
    </message>
    <message>
        <source>%1, %2 late</source>
        <translation>%1, %2 de retard</translation>
    </message>
</context>
<context>
    <name>LiveVideo</name>
    <message>
        <source>The memory kept for the delay holds %1 s of this camera, not the %2 s asked for: the view shows it %1 s late.</source>
        <translation>La mémoire gardée pour le différé tient %1&#xa0;s de cette caméra, et non les %2&#xa0;s demandées&#xa0;: la vue la montre avec %1&#xa0;s de retard.</translation>
    </message>
</context>
<context>
    <name>LocalFile</name>
    <message>
        <source>does not exist</source>
        <translation>n’existe pas</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>ne peut pas être lu (%1)</translation>
    </message>
    <message>
        <source>is a folder</source>
        <translation>est un dossier</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>changed while it was opened</source>
        <translation>a changé pendant son ouverture</translation>
    </message>
    <message>
        <source>it names “%1”, which is named from inside another format</source>
        <translation>il nomme «&#xa0;%1&#xa0;», qui est nommé depuis un autre format</translation>
    </message>
    <message>
        <source>it names “%1”, which would be written</source>
        <translation>il nomme «&#xa0;%1&#xa0;», qui serait écrit</translation>
    </message>
    <message>
        <source>it names “%1”, which is not a local file</source>
        <translation>il nomme «&#xa0;%1&#xa0;», qui n’est pas un fichier local</translation>
    </message>
    <message>
        <source>it names more files than can be read at once (more than %1)</source>
        <translation>il nomme plus de fichiers qu’il n’est possible d’en lire à la fois (plus de %1)</translation>
    </message>
    <message>
        <source>it names more files than can be read (more than %1)</source>
        <translation>il nomme plus de fichiers qu’il n’est possible d’en lire (plus de %1)</translation>
    </message>
    <message>
        <source>its picture “%1” %2</source>
        <translation>son image «&#xa0;%1&#xa0;» %2</translation>
    </message>
    <message>
        <source>it names “%1”, which %2</source>
        <translation>il nomme «&#xa0;%1&#xa0;», qui %2</translation>
    </message>
    <message>
        <source>it names itself (as “%1”)</source>
        <translation>il se nomme lui-même (en tant que «&#xa0;%1&#xa0;»)</translation>
    </message>
    <message>
        <source>it names “%1” again while reading it</source>
        <translation>il nomme «&#xa0;%1&#xa0;» de nouveau pendant sa lecture</translation>
    </message>
    <message>
        <source>its playlists are longer than can be read (more than %1 KiB)</source>
        <translation>ses listes de lecture sont plus longues qu’il n’est possible d’en lire (plus de %1&#xa0;Kio)</translation>
    </message>
    <message>
        <source>it is a playlist longer than can be read (more than %1 KiB)</source>
        <translation>c’est une liste de lecture plus longue qu’il n’est possible d’en lire (plus de %1&#xa0;Kio)</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>la mémoire est épuisée</translation>
    </message>
    <message>
        <source>it is not a movie file that can be read (%1)</source>
        <translation>ce n’est pas un fichier de film lisible (%1)</translation>
    </message>
    <message>
        <source>its folder&apos;s name is too long to read it as an image sequence</source>
        <translation>le nom de son dossier est trop long pour le lire comme suite d’images</translation>
    </message>
    <message>
        <source>this FFmpeg reads no image sequences</source>
        <translation>ce FFmpeg ne lit pas les suites d’images</translation>
    </message>
    <message>
        <source>its pictures cannot be read as a sequence (%1)</source>
        <translation>ses images ne peuvent pas être lues comme une suite (%1)</translation>
    </message>
    <message>
        <source>it %1</source>
        <translation>le fichier %1</translation>
    </message>
</context>
<context>
    <name>Manual</name>
    <message>
        <source>show a movie or live camera video as a trail of its latest frames in 3D</source>
        <translation>montrer un film ou la vidéo d’une caméra en direct comme une traînée de ses dernières images en 3D</translation>
    </message>
</context>
<context>
    <name>Movie</name>
    <message>
        <source>“%1” shows only its first picture: no other one could be decoded.</source>
        <translation>«&#xa0;%1&#xa0;» ne montre que sa première image&#xa0;: aucune autre n’a pu être décodée.</translation>
    </message>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation>Impossible d’ouvrir «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>il n’existe pas</translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation>il ne peut pas être lu (%1)</translation>
    </message>
    <message>
        <source>it is a folder, not a movie file</source>
        <translation>c’est un dossier, pas un fichier de film</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>il est vide</translation>
    </message>
    <message>
        <source>no file was named</source>
        <translation>aucun fichier n’a été nommé</translation>
    </message>
    <message>
        <source>its location could not be resolved (%1)</source>
        <translation>son emplacement n’a pas pu être résolu (%1)</translation>
    </message>
    <message>
        <source>its rate is not one a movie can be recorded at</source>
        <translation>sa cadence n’est pas une cadence à laquelle un film peut être enregistré</translation>
    </message>
    <message>
        <source>its opening was given up</source>
        <translation>son ouverture a été abandonnée</translation>
    </message>
    <message>
        <source>its streams could not be read (%1)</source>
        <translation>ses flux n’ont pas pu être lus (%1)</translation>
    </message>
    <message>
        <source>there is no decoder for its video</source>
        <translation>il n’y a pas de décodeur pour sa vidéo</translation>
    </message>
    <message>
        <source>it contains no video stream</source>
        <translation>il ne contient aucun flux vidéo</translation>
    </message>
    <message>
        <source>there is no decoder for its video (%1)</source>
        <translation>il n’y a pas de décodeur pour sa vidéo (%1)</translation>
    </message>
    <message>
        <source>its video decoder could not be set up</source>
        <translation>son décodeur vidéo n’a pas pu être mis en place</translation>
    </message>
    <message>
        <source>its video decoder could not be opened (%1)</source>
        <translation>son décodeur vidéo n’a pas pu être ouvert (%1)</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>la mémoire est épuisée</translation>
    </message>
    <message>
        <source>its video could not be decoded (%1)</source>
        <translation>sa vidéo n’a pas pu être décodée (%1)</translation>
    </message>
    <message>
        <source>its pictures are in a format that cannot be shown</source>
        <translation>ses images sont dans un format qui ne peut pas être affiché</translation>
    </message>
    <message>
        <source>there is no decoder for its sound</source>
        <translation>il n’y a pas de décodeur pour sa piste audio</translation>
    </message>
    <message>
        <source>its sound decoder could not be set up</source>
        <translation>son décodeur audio n’a pas pu être mis en place</translation>
    </message>
    <message>
        <source>its sound could not be decoded</source>
        <translation>sa piste audio n’a pas pu être décodée</translation>
    </message>
    <message>
        <source>“%1” plays without sound: %2.</source>
        <translation>«&#xa0;%1&#xa0;» est lu sans le son&#xa0;: %2.</translation>
    </message>
    <message>
        <source>“%1” goes on without sound: %2.</source>
        <translation>«&#xa0;%1&#xa0;» continue sans le son&#xa0;: %2.</translation>
    </message>
    <message>
        <source>“%1” has its sound again.</source>
        <translation>«&#xa0;%1&#xa0;» a retrouvé le son.</translation>
    </message>
</context>
<context>
    <name>MovingParts</name>
    <message>
        <source>off</source>
        <translation>désactivées</translation>
    </message>
    <message>
        <source>finding the background</source>
        <translation>recherche du fond</translation>
    </message>
    <message>
        <source>no background yet: View ▸ Take Background</source>
        <translation>pas encore de fond&#xa0;: Affichage ▸ Prendre le fond</translation>
    </message>
    <message>
        <source>no background could be found</source>
        <translation>aucun fond n’a pu être trouvé</translation>
    </message>
    <message>
        <source>sensitivity %1 of %2, %3% moving (little is background: does the camera move?)</source>
        <translation>sensibilité %1 sur %2, %3&#xa0;% en mouvement (peu de fond&#xa0;: la caméra bouge-t-elle&#xa0;?)</translation>
    </message>
    <message>
        <source>sensitivity %1 of %2, %3% moving (nothing moves)</source>
        <translation>sensibilité %1 sur %2, %3&#xa0;% en mouvement (rien ne bouge)</translation>
    </message>
    <message>
        <source>sensitivity %1 of %2, %3% moving</source>
        <translation>sensibilité %1 sur %2, %3&#xa0;% en mouvement</translation>
    </message>
    <message>
        <source>No background could be found for “%1”: none of its pictures could be decoded.</source>
        <translation>Aucun fond n’a pu être trouvé pour «&#xa0;%1&#xa0;»&#xa0;: aucune de ses images n’a pu être décodée.</translation>
    </message>
    <message>
        <source>No picture of “%1” lies in the stretch asked for.</source>
        <translation>Aucune image de «&#xa0;%1&#xa0;» ne se trouve dans le passage demandé.</translation>
    </message>
</context>
<context>
    <name>MyWindow</name>
    <message>
        <source>Corvinel</source>
        <translation>Corvinel</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>&amp;Camera</source>
        <translation>&amp;Caméra</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Fichiers &amp;récents</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Son</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Spee&amp;d</source>
        <translation>&amp;Vitesse</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenêtre</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Frame &amp;Rate…</source>
        <translation>Ca&amp;dence d’images…</translation>
    </message>
    <message>
        <source>Save &amp;Picture…</source>
        <translation>Enregistrer l’&amp;image…</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Keys	F1</source>
        <translation>&amp;Touches	F1</translation>
    </message>
    <message>
        <source>&amp;About Corvinel</source>
        <translation>À &amp;propos de Corvinel</translation>
    </message>
    <message>
        <source>Save Picture &amp;Now</source>
        <translation>Enregistrer l’image &amp;maintenant</translation>
    </message>
    <message>
        <source>Ctrl+Alt+S</source>
        <translation>Ctrl+Alt+S</translation>
    </message>
    <message>
        <source>&amp;Export Movie…</source>
        <translation>E&amp;xporter le film…</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>&amp;Live</source>
        <translation>&amp;En direct</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>&amp;Mirror</source>
        <translation>&amp;Miroir</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;Normal mode</source>
        <translation>Mode &amp;normal</translation>
    </message>
    <message>
        <source>Ctrl+Shift+N</source>
        <translation>Ctrl+Shift+N</translation>
    </message>
    <message>
        <source>&amp;Stacked mode</source>
        <translation>Mode &amp;empilé</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>S&amp;pinning mode</source>
        <translation>Mode &amp;tournant</translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation>Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>&amp;Increase length</source>
        <translation>&amp;Allonger la traînée</translation>
    </message>
    <message>
        <source>Ctrl+]</source>
        <translation>Ctrl+]</translation>
    </message>
    <message>
        <source>&amp;Decrease length</source>
        <translation>&amp;Raccourcir la traînée</translation>
    </message>
    <message>
        <source>Ctrl+[</source>
        <translation>Ctrl+[</translation>
    </message>
    <message>
        <source>Default &amp;View	Esc</source>
        <translation>&amp;Vue par défaut	Échap</translation>
    </message>
    <message>
        <source>&amp;Half size</source>
        <translation>&amp;Demi-taille</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>&amp;Normal size</source>
        <translation>Taille &amp;normale</translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation>Ctrl+2</translation>
    </message>
    <message>
        <source>&amp;Double size</source>
        <translation>&amp;Taille double</translation>
    </message>
    <message>
        <source>Ctrl+3</source>
        <translation>Ctrl+3</translation>
    </message>
    <message>
        <source>&amp;Fill screen</source>
        <translation>&amp;Remplir l’écran</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>&amp;Play/Pause	Space</source>
        <translation>&amp;Lecture/Pause	Espace</translation>
    </message>
    <message>
        <source>Step &amp;Forward	Right</source>
        <translation>Image &amp;suivante	Droite</translation>
    </message>
    <message>
        <source>Step &amp;Back	Left</source>
        <translation>Image &amp;précédente	Gauche</translation>
    </message>
    <message>
        <source>&amp;Jump Forward 5 s	Right</source>
        <translation>&amp;Avancer de 5&#xa0;s	Droite</translation>
    </message>
    <message>
        <source>J&amp;ump Back 5 s	Left</source>
        <translation>&amp;Reculer de 5&#xa0;s	Gauche</translation>
    </message>
    <message>
        <source>Jump Forward &amp;60 s	Shift+Right</source>
        <translation>Avancer de &amp;60&#xa0;s	Maj+Droite</translation>
    </message>
    <message>
        <source>Jump Back 6&amp;0 s	Shift+Left</source>
        <translation>Reculer de 6&amp;0&#xa0;s	Maj+Gauche</translation>
    </message>
    <message>
        <source>Go to &amp;Start	Home</source>
        <translation>Aller au &amp;début	Début</translation>
    </message>
    <message>
        <source>1/16×</source>
        <translation>1/16×</translation>
    </message>
    <message>
        <source>1/8×</source>
        <translation>1/8×</translation>
    </message>
    <message>
        <source>1/4×</source>
        <translation>1/4×</translation>
    </message>
    <message>
        <source>1/2×</source>
        <translation>1/2×</translation>
    </message>
    <message>
        <source>1×</source>
        <translation>1×</translation>
    </message>
    <message>
        <source>2×</source>
        <translation>2×</translation>
    </message>
    <message>
        <source>4×</source>
        <translation>4×</translation>
    </message>
    <message>
        <source>&amp;Faster	]</source>
        <translation>Plus &amp;rapide	]</translation>
    </message>
    <message>
        <source>S&amp;lower	[</source>
        <translation>Plus &amp;lent	[</translation>
    </message>
    <message>
        <source>Full &amp;Screen	F11</source>
        <translation>&amp;Plein écran	F11</translation>
    </message>
    <message>
        <source>&amp;Mute</source>
        <translation>&amp;Couper le son</translation>
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation>Ctrl+M</translation>
    </message>
    <message>
        <source>&amp;Louder</source>
        <translation>Plus &amp;fort</translation>
    </message>
    <message>
        <source>Ctrl++</source>
        <translation>Ctrl++</translation>
    </message>
    <message>
        <source>&amp;Quieter</source>
        <translation>&amp;Moins fort</translation>
    </message>
    <message>
        <source>Ctrl+-</source>
        <translation>Ctrl+-</translation>
    </message>
    <message>
        <source>&amp;Info panel</source>
        <translation>Panneau d’&amp;infos</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>%1 not opened: OpenGL could not be set up</source>
        <translation>%1 non ouvert&#xa0;: OpenGL n’a pas pu être mis en place</translation>
    </message>
    <message>
        <source>&amp;Feedback Notes</source>
        <translation>Notes &amp;de retour</translation>
    </message>
    <message>
        <source>Section St&amp;art Here</source>
        <translation>Début de la section &amp;ici</translation>
    </message>
    <message>
        <source>Ctrl+Shift+A</source>
        <translation>Ctrl+Shift+A</translation>
    </message>
    <message>
        <source>Section E&amp;nd Here</source>
        <translation>&amp;Fin de la section ici</translation>
    </message>
    <message>
        <source>Ctrl+Shift+B</source>
        <translation>Ctrl+Shift+B</translation>
    </message>
    <message>
        <source>Clear the Sec&amp;tion</source>
        <translation>Effacer la se&amp;ction</translation>
    </message>
    <message>
        <source>Ctrl+Shift+X</source>
        <translation>Ctrl+Shift+X</translation>
    </message>
    <message>
        <source>&amp;Timeline</source>
        <translation>&amp;Ligne de temps</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>S&amp;tride</source>
        <translation>&amp;Intervalle</translation>
    </message>
    <message>
        <source>&amp;Delay</source>
        <translation>&amp;Différé</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>1 s</source>
        <translation>1&#xa0;s</translation>
    </message>
    <message>
        <source>2 s</source>
        <translation>2&#xa0;s</translation>
    </message>
    <message>
        <source>3 s</source>
        <translation>3&#xa0;s</translation>
    </message>
    <message>
        <source>5 s</source>
        <translation>5&#xa0;s</translation>
    </message>
    <message>
        <source>10 s</source>
        <translation>10&#xa0;s</translation>
    </message>
    <message>
        <source>20 s</source>
        <translation>20&#xa0;s</translation>
    </message>
    <message>
        <source>30 s</source>
        <translation>30&#xa0;s</translation>
    </message>
    <message>
        <source>&amp;Next Delay</source>
        <translation>Différé &amp;suivant</translation>
    </message>
    <message>
        <source>Ctrl+Shift+D</source>
        <translation>Ctrl+Shift+D</translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation>&amp;Filmer la vue</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Sensi&amp;tivity</source>
        <translation>Sensi&amp;bilité</translation>
    </message>
    <message>
        <source>Save &amp;Chronophotograph…</source>
        <translation>Enregistrer la c&amp;hronophotographie…</translation>
    </message>
    <message>
        <source>&amp;Moving Parts</source>
        <translation>Parties &amp;mobiles</translation>
    </message>
    <message>
        <source>Ctrl+Shift+M</source>
        <translation>Ctrl+Shift+M</translation>
    </message>
    <message>
        <source>Moving Parts in the &amp;Front Too</source>
        <translation>Parties mobiles devant au&amp;ssi</translation>
    </message>
    <message>
        <source>Take &amp;Background</source>
        <translation>&amp;Prendre le fond</translation>
    </message>
    <message>
        <source>Ctrl+Shift+G</source>
        <translation>Ctrl+Shift+G</translation>
    </message>
    <message>
        <source>&amp;More Sensitive</source>
        <translation>Plus &amp;sensible</translation>
    </message>
    <message>
        <source>Ctrl+Shift+.</source>
        <translation>Ctrl+Shift+.</translation>
    </message>
    <message>
        <source>&amp;Less Sensitive</source>
        <translation>&amp;Moins sensible</translation>
    </message>
    <message>
        <source>Ctrl+Shift+,</source>
        <translation>Ctrl+Shift+,</translation>
    </message>
</context>
<context>
    <name>Recording</name>
    <message>
        <source>Could not record: OpenGL could not be set up for the view.</source>
        <translation>Impossible de filmer&#xa0;: OpenGL n’a pas pu être mis en place pour la vue.</translation>
    </message>
    <message>
        <source>Could not record: the camera showed nothing.</source>
        <translation>Impossible de filmer&#xa0;: la caméra n’a rien montré.</translation>
    </message>
    <message>
        <source>recorded “%1”: %2 pictures in %3 s, %4 dropped</source>
        <translation>«&#xa0;%1&#xa0;» filmé&#xa0;: %2 images en %3&#xa0;s, %4 perdues</translation>
    </message>
    <message>
        <source>Could not record “%1”: %2.</source>
        <translation>Impossible de filmer «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>the view has no OpenGL</source>
        <translation>la vue n’a pas d’OpenGL</translation>
    </message>
    <message>
        <source>OpenGL has no off-screen surface here</source>
        <translation>OpenGL n’a pas de surface hors écran ici</translation>
    </message>
    <message>
        <source>OpenGL cannot draw the view&apos;s pictures off screen</source>
        <translation>OpenGL ne peut pas dessiner les images de la vue hors écran</translation>
    </message>
    <message>
        <source>OpenGL could not be set up off screen</source>
        <translation>OpenGL n’a pas pu être mis en place hors écran</translation>
    </message>
    <message>
        <source>OpenGL could not make a framebuffer of %1×%2</source>
        <translation>OpenGL n’a pas pu créer de tampon d’image de %1×%2</translation>
    </message>
    <message>
        <source>What was recorded before is kept.</source>
        <translation>Ce qui a été filmé avant est gardé.</translation>
    </message>
    <message>
        <source>Could not record: it was stopped before it began.</source>
        <translation>Impossible de filmer&#xa0;: l’enregistrement a été arrêté avant de commencer.</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>The camera&apos;s choice and mirroring</source>
        <translation>le choix de la caméra et son miroir</translation>
    </message>
    <message>
        <source>The folder last saved in</source>
        <translation>le dernier dossier d’enregistrement</translation>
    </message>
    <message>
        <source>The list of recent movies</source>
        <translation>la liste des films récents</translation>
    </message>
    <message>
        <source>the file is not in a format that can be read back</source>
        <translation>le fichier n’est pas dans un format qui puisse être relu</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>un dossier</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>un tube nommé</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>un périphérique</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>une prise (socket)</translation>
    </message>
    <message>
        <source>something other than a file</source>
        <translation>autre chose qu’un fichier</translation>
    </message>
    <message>
        <source>it is a folder, not a file</source>
        <translation>c’est un dossier, pas un fichier</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>le fichier est en lecture seule</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 n’est pas un dossier</translation>
    </message>
    <message>
        <source>the folder %1 cannot be written</source>
        <translation>le dossier %1 n’est pas accessible en écriture</translation>
    </message>
    <message>
        <source>it could not be written</source>
        <translation>il n’a pas pu être écrit</translation>
    </message>
    <message>
        <source>it could not be looked at (%1)</source>
        <translation>il n’a pas pu être examiné (%1)</translation>
    </message>
    <message>
        <source>it links to “%1”, %2, not a file</source>
        <translation>il renvoie à «&#xa0;%1&#xa0;», %2, pas à un fichier</translation>
    </message>
    <message>
        <source>it is %1, not a file</source>
        <translation>c’est %1, pas un fichier</translation>
    </message>
    <message>
        <source>it could not be read (%1)</source>
        <translation>il n’a pas pu être lu (%1)</translation>
    </message>
    <message>
        <source>it is %1, more than settings ever take (at most %2)</source>
        <translation>il fait %1, plus que ne prennent jamais des réglages (au plus %2)</translation>
    </message>
    <message>
        <source>The settings file “%1” was not used: %2. This run starts from the defaults, and nothing set in it is kept.</source>
        <translation>Le fichier de réglages «&#xa0;%1&#xa0;» n’a pas été utilisé&#xa0;: %2. Cette session part des réglages par défaut, et rien de ce qui y est réglé n’est gardé.</translation>
    </message>
    <message>
        <source>the file is not used in this run</source>
        <translation>le fichier n’est pas utilisé dans cette session</translation>
    </message>
    <message>
        <source>%1 could not be kept in “%2”: %3.</source>
        <translation>Impossible de garder %1 dans «&#xa0;%2&#xa0;»&#xa0;: %3.</translation>
    </message>
    <message>
        <source>The sound&apos;s volume and mute</source>
        <translation>le volume du son et sa coupure</translation>
    </message>
    <message>
        <source>Whether feedback notes are shown</source>
        <translation type="vanished">l’affichage des notes de retour</translation>
    </message>
    <message>
        <source>Whether the timeline shows</source>
        <translation type="vanished">l’affichage de la ligne de temps</translation>
    </message>
    <message>
        <source>How the view is shown</source>
        <translation>l’affichage de la vue</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>is a symbolic link</source>
        <translation>est un lien symbolique</translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation>n’est pas un dossier</translation>
    </message>
    <message>
        <source>belongs to another user</source>
        <translation>appartient à un autre utilisateur</translation>
    </message>
    <message>
        <source>has mode %1, not 0700</source>
        <translation>a le mode %1, pas 0700</translation>
    </message>
    <message>
        <source>no cache folder “%1”</source>
        <translation>pas de dossier de cache «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR is not set</source>
        <translation>XDG_RUNTIME_DIR n’est pas défini</translation>
    </message>
    <message>
        <source>no folder of this user&apos;s alone for the hand-over socket (%1); every launch opens a window of its own</source>
        <translation>aucun dossier propre à cet utilisateur pour la prise de passage de relais (%1)&#x202f;; chaque lancement ouvre sa propre fenêtre</translation>
    </message>
    <message>
        <source>“%1”: %2</source>
        <translation>«&#xa0;%1&#xa0;»&#xa0;: %2</translation>
    </message>
    <message>
        <source>“%1” %2</source>
        <translation>«&#xa0;%1&#xa0;» %2</translation>
    </message>
</context>
<context>
    <name>Sound</name>
    <message>
        <source>its sound has a format the sound server does not take</source>
        <translation>sa piste audio est dans un format que le serveur de son ne prend pas</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>la mémoire est épuisée</translation>
    </message>
    <message>
        <source>there is no sound server (%1)</source>
        <translation>il n’y a pas de serveur de son (%1)</translation>
    </message>
    <message>
        <source>the sound thread could not start</source>
        <translation>le fil d’exécution du son n’a pas pu démarrer</translation>
    </message>
    <message>
        <source>it does not answer</source>
        <translation>il ne répond pas</translation>
    </message>
    <message>
        <source>the sound server could not be reached (%1)</source>
        <translation>le serveur de son n’a pas pu être joint (%1)</translation>
    </message>
    <message>
        <source>the sound server refused the sound (%1)</source>
        <translation>le serveur de son a refusé le son (%1)</translation>
    </message>
    <message>
        <source>there is no sound output (%1)</source>
        <translation>il n’y a pas de sortie audio (%1)</translation>
    </message>
    <message>
        <source>the sound server went away (%1)</source>
        <translation>le serveur de son est parti (%1)</translation>
    </message>
    <message>
        <source>the sound server dropped the sound (%1)</source>
        <translation>le serveur de son a lâché le son (%1)</translation>
    </message>
</context>
<context>
    <name>Stride</name>
    <message>
        <source>every picture</source>
        <translation>toutes les images</translation>
    </message>
    <message>
        <source>every %1st</source>
        <translation>une image sur %1</translation>
    </message>
    <message>
        <source>every %1nd</source>
        <translation>une image sur %1</translation>
    </message>
    <message>
        <source>every %1rd</source>
        <translation>une image sur %1</translation>
    </message>
    <message>
        <source>every %1th</source>
        <translation>une image sur %1</translation>
    </message>
</context>
<context>
    <name>corvinel::CameraMenu</name>
    <message>
        <source>No camera found</source>
        <translation>Aucune caméra trouvée</translation>
    </message>
</context>
<context>
    <name>corvinel::ExportControl</name>
    <message>
        <source>Live %1</source>
        <translation>Direct %1</translation>
    </message>
    <message>
        <source>Could not save the picture “%1”: %2.</source>
        <translation>Impossible d’enregistrer l’image «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>An export is already under way; it has to end before another begins.</source>
        <translation>Un export est déjà en cours&#x202f;; il doit se terminer avant qu’un autre ne commence.</translation>
    </message>
    <message>
        <source>The view&apos;s, %1</source>
        <translation>Celle de la vue, %1</translation>
    </message>
    <message>
        <source>The movie&apos;s, %1</source>
        <translation>Celle du film, %1</translation>
    </message>
    <message>
        <source>Keep viewpoints on letters first (Ctrl+Alt+Super+letter).</source>
        <translation>Gardez d’abord des points de vue sur des lettres (Ctrl+Alt+Super+lettre).</translation>
    </message>
    <message>
        <source>MP4 movie, H.264 (*.mp4)</source>
        <translation>Film MP4, H.264 (*.mp4)</translation>
    </message>
    <message>
        <source>%1 trail.mp4</source>
        <translation>%1 traînée.mp4</translation>
    </message>
    <message>
        <source>Exporting “%1”</source>
        <translation>Export de «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Démarrage…</translation>
    </message>
    <message>
        <source>The whole movie</source>
        <translation>Le film entier</translation>
    </message>
    <message>
        <source>The section, %1 to %2</source>
        <translation>La section, de %1 à %2</translation>
    </message>
    <message>
        <source>S&amp;tride</source>
        <translation>&amp;Intervalle</translation>
    </message>
    <message>
        <source>P&amp;art</source>
        <translation>Pa&amp;rtie</translation>
    </message>
    <message>
        <source>Every picture is kept; the sound is stretched with its pitch kept from 1/4× to 4× and left out beyond.</source>
        <translation>Chaque image est gardée ; le son est étiré en gardant sa hauteur de 1/4× à 4×, et omis au-delà.</translation>
    </message>
    <message>
        <source>Spee&amp;d</source>
        <translation>Vit&amp;esse</translation>
    </message>
</context>
<context>
    <name>corvinel::FailureBox</name>
    <message>
        <source>The latest of %1 failures.</source>
        <translation>La dernière de %1 erreurs.</translation>
    </message>
</context>
<context>
    <name>corvinel::FeedbackNotes</name>
    <message>
        <source>Trail %1</source>
        <translation>Traînée %1</translation>
    </message>
    <message>
        <source>Muted (volume %1 %)</source>
        <translation>Son coupé (volume %1&#xa0;%)</translation>
    </message>
    <message>
        <source>Volume %1 %</source>
        <translation>Volume %1&#xa0;%</translation>
    </message>
    <message>
        <source>Speed %1</source>
        <translation>Vitesse %1</translation>
    </message>
    <message>
        <source>Stride: %1</source>
        <translation>Intervalle&#xa0;: %1</translation>
    </message>
    <message>
        <source>Section %1 to %2</source>
        <translation>Section de %1 à %2</translation>
    </message>
</context>
<context>
    <name>corvinel::LiveVideo</name>
    <message>
        <source>The camera %1 stopped: %2</source>
        <translation>La caméra %1&#xa0;s’est arrêtée&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>corvinel::MyView</name>
    <message>
        <source>Trail view</source>
        <translation>Vue de la traînée</translation>
    </message>
    <message>
        <source>The movie or the camera as a trail of its latest frames in depth</source>
        <translation>Le film ou la caméra comme une traînée de ses dernières images en profondeur</translation>
    </message>
    <message>
        <source>Open a movie from the File menu,
or drop a movie file here,
or choose live video.</source>
        <translation>Ouvrez un film depuis le menu Fichier,
ou déposez un fichier de film ici,
ou choisissez la vidéo en direct.</translation>
    </message>
    <message>
        <source>Movie files (%1)</source>
        <translation>Fichiers de film (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Nothing kept on %1: Ctrl+Alt+Super+%1 keeps the view there</source>
        <translation>Rien n’est gardé sur %1&#xa0;: Ctrl+Alt+Super+%1 y garde la vue</translation>
    </message>
    <message>
        <source>%1, section %2 to %3</source>
        <translation>%1, section de %2 à %3</translation>
    </message>
</context>
<context>
    <name>corvinel::MyWindow</name>
    <message>
        <source>Open a movie with File ▸ Open… (%1),
or drop a movie file here,
or show the camera with File ▸ Live (%2).</source>
        <translation>Ouvrez un film avec Fichier ▸ Ouvrir… (%1),
ou déposez un fichier de film ici,
ou montrez la caméra avec Fichier ▸ En direct (%2).</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 enregistré</translation>
    </message>
    <message>
        <source>Every Picture</source>
        <translation>Toutes les images</translation>
    </message>
    <message>
        <source>&amp;Larger Stride	}</source>
        <translation>Intervalle plus &amp;grand	}</translation>
    </message>
    <message>
        <source>&amp;Smaller Stride	{</source>
        <translation>Intervalle plus &amp;petit	{</translation>
    </message>
    <message>
        <source>The whole movie loops</source>
        <translation>Le film entier tourne en boucle</translation>
    </message>
</context>
<context>
    <name>corvinel::PresetStore</name>
    <message>
        <source>The viewpoint could not be kept in “%1”: %2.</source>
        <translation>Le point de vue n’a pas pu être gardé dans «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
</context>
<context>
    <name>corvinel::RecentMenu</name>
    <message>
        <source>Clear Menu</source>
        <translation>Effacer le menu</translation>
    </message>
    <message>
        <source>The movie &quot;%1&quot; is no longer there; it was taken off the recent movies.</source>
        <translation>Le film «&#xa0;%1&#xa0;» n’est plus là&#x202f;; il a été retiré des films récents.</translation>
    </message>
</context>
<context>
    <name>corvinel::RecordControl</name>
    <message>
        <source>Recorded to %1 (%2 pictures dropped)</source>
        <translation>Filmé dans %1 (%2 images perdues)</translation>
    </message>
    <message>
        <source>Recorded to %1</source>
        <translation>Filmé dans %1</translation>
    </message>
    <message>
        <source>recording %1:%2:%3</source>
        <translation>enregistrement %1:%2:%3</translation>
    </message>
</context>
<context>
    <name>corvinel::SingleInstance</name>
    <message>
        <source>another launch is still starting; going on without it</source>
        <translation>un autre lancement est encore en train de démarrer&#x202f;; on continue sans lui</translation>
    </message>
    <message>
        <source>another user listens on “%1”; not handing over, and later launches open windows of their own</source>
        <translation>un autre utilisateur écoute sur «&#xa0;%1&#xa0;»&#x202f;; pas de passage de relais, et les lancements suivants ouvrent leur propre fenêtre</translation>
    </message>
    <message>
        <source>cannot listen for later launches on “%1”: %2</source>
        <translation>impossible d’écouter les lancements suivants sur «&#xa0;%1&#xa0;»&#xa0;: %2</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>le nom est trop long</translation>
    </message>
</context>
<context>
    <name>corvinel::SourceControl</name>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation>Impossible d’ouvrir «&#xa0;%1&#xa0;»&#xa0;: %2.</translation>
    </message>
    <message>
        <source>OpenGL could not be set up</source>
        <translation>OpenGL n’a pas pu être mis en place</translation>
    </message>
    <message>
        <source>the view is not ready yet</source>
        <translation>la vue n’est pas encore prête</translation>
    </message>
    <message>
        <source>The section %1 to %2 is not within the movie, which lasts %3.</source>
        <translation>La section de %1 à %2 n’est pas dans le film, qui dure %3.</translation>
    </message>
    <message>
        <source>The section&apos;s end (%1) would come before its start (%2): its end goes after its start.</source>
        <translation>La fin de la section (%1) viendrait avant son début (%2)&#xa0;: sa fin se place après son début.</translation>
    </message>
</context>
<context>
    <name>corvinel::Timeline</name>
    <message>
        <source>Timeline</source>
        <translation>Ligne de temps</translation>
    </message>
    <message>
        <source>The movie&apos;s position; the arrow keys and Home move it</source>
        <translation>La position du film&#x202f;; les touches fléchées et Début la déplacent</translation>
    </message>
</context>
<context>
    <name>corvinel::TrailRenderer</name>
    <message>
        <source>OpenGL could not be set up; the view stays red</source>
        <translation>OpenGL n’a pas pu être mis en place&#x202f;; la vue reste rouge</translation>
    </message>
    <message>
        <source>the view has no size yet</source>
        <translation>la vue n’a pas encore de taille</translation>
    </message>
    <message>
        <source>%1×%2 is larger than a picture can be here (at most %3 pixels a side)</source>
        <translation>%1×%2 dépasse la taille qu’une image peut avoir ici (au plus %3 pixels de côté)</translation>
    </message>
    <message>
        <source>the display is not running</source>
        <translation>l’affichage ne tourne pas</translation>
    </message>
    <message>
        <source>there is not enough memory for a picture of %1×%2</source>
        <translation>il n’y a pas assez de mémoire pour une image de %1×%2</translation>
    </message>
    <message>
        <source>OpenGL draws at most %1 pixels a side here</source>
        <translation>OpenGL dessine au plus %1 pixels de côté ici</translation>
    </message>
    <message>
        <source>OpenGL could not make a framebuffer of %1×%2</source>
        <translation>OpenGL n’a pas pu créer de tampon d’image de %1×%2</translation>
    </message>
    <message>
        <source>the display did not answer in time</source>
        <translation>l’affichage n’a pas répondu à temps</translation>
    </message>
</context>
</TS>
